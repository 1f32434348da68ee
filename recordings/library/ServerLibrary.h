#pragma once

// The account's recordings as the recordings service holds them: the list in pages with a search text, a
// people filter and a cached copy of the unfiltered list; per opened recording a transcript window, loaded by
// offset and watermark, followed live through the meeting feed; speaker names, deletion and transcription
// retries.
//
// Lives on the main loop and is made only by create() (its tasks hold it). Every asynchronous operation takes
// the access first and, after every wait, publishes nothing unless the generation it started under is still
// current and the access still valid. A cancelled operation ends silently; `unauthorized` clears the library
// and calls onAccessRevoked; any other failure becomes the operation's message and keeps what was shown.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/meeting/MeetingFeed.h"
#include "recordings/service/LibraryRecords.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecorderVitals.h"

namespace orvan {

class UserDefaults;

// The library's generation and token while its access is valid.
struct LibraryAccess {
    UUID generation;
    std::string token;
};

// A transcript that does not fit in the pages a complete read may take.
class TranscriptTooLarge : public Error {
public:
    TranscriptTooLarge() : Error("transcript longer than the page limit") {}
};

class ServerLibrary : public std::enable_shared_from_this<ServerLibrary> {
public:
    static constexpr std::string_view cacheKey = "orvan.recordings.libraryCache";
    static constexpr std::size_t reloadPageLimit = 20;
    static constexpr std::size_t speakerNameLimit = 120;

    struct Texts {
        static constexpr std::string_view libraryChanged = "The library changed. Refresh to continue.";
        static constexpr std::string_view refreshFailed =
            "Could not refresh. Previously loaded recordings remain available.";
        static constexpr std::string_view unavailable = "This recording is no longer available to your account.";
        static constexpr std::string_view transcriptFailed =
            "The transcript could not refresh. Your loaded text is unchanged; try again.";
        static constexpr std::string_view speakerName = "Use a speaker name between 1 and 120 characters.";
        static constexpr std::string_view renameFailed = "Could not save the speaker name. Refresh and try again.";
        static constexpr std::string_view deleteFailed =
            "The recording could not be deleted. Check your connection and try again.";
        static constexpr std::string_view seatRequired = "Your team seat is read-only. Ask your team admin for a seat.";
        static constexpr std::string_view retryFailed =
            "Transcription could not be requested again. Try again in a moment.";
    };

    struct Options {
        // The loop the library lives on (its tasks run there; feed callbacks are posted there).
        ExecutorRef loop;
        // Where a followed feed runs its loop: off the main loop unless a test says otherwise.
        ExecutorRef feedExecutor;
        // Where the list cache is written until showCached names another store (must outlive the library).
        UserDefaults* cacheDefaults = nullptr;
        // The locale that orders the people by name (the process's when empty).
        std::string locale;
    };

    // `clock` gives the current date (access checks, the vitals highlight) and times the feeds.
    static std::shared_ptr<ServerLibrary> create(ServiceClient client, std::int64_t pageSize, Clock& clock,
                                                 Options options);

    // ---- observable state ----
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }
    const std::vector<ServerRecording>& recordings() const { return recordings_; }
    bool fromCache() const { return fromCache_; }
    const std::map<UUID, TranscriptWindow>& windows() const { return windows_; }
    const std::optional<std::string>& libraryError() const { return libraryError_; }
    const std::map<UUID, std::string>& readerErrors() const { return readerErrors_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::set<UUID>& loadingReaders() const { return loadingReaders_; }
    const std::set<UUID>& renaming() const { return renaming_; }
    const std::set<UUID>& retrying() const { return retrying_; }
    const std::set<UUID>& deleting() const { return deleting_; }
    bool hasMore() const { return hasMore_; }
    const std::string& query() const { return query_; }
    const std::optional<std::set<std::string>>& people() const { return people_; }
    const std::vector<RecordingPerson>& recorders() const { return recorders_; }

    void setOnAccessRevoked(std::function<void()> callback) { onAccessRevoked_ = std::move(callback); }

    // ---- access and the list ----
    void activate(AccessGrant grant, std::string token);
    void clear();
    // Shows the cached list of `identity` from `defaults` (which then receives the cache writes) while the
    // library is not activated and shows nothing.
    void showCached(UserDefaults& defaults, const Identity& identity);
    static void clearCache(UserDefaults& defaults);
    std::optional<LibraryAccess> currentAccess() const;

    // The first page (`more` false) or the next one; `query` none keeps the current text.
    Task<void> refresh(std::optional<std::string> query, bool more);
    Task<void> loadRecorders();
    // An empty set counts as none.
    Task<void> filter(std::optional<std::set<std::string>> people);

    // ---- transcripts ----
    // Opens or refreshes (`more` false) the recording's window, or extends it by the next page.
    Task<void> loadTranscript(UUID recording, bool more, std::optional<UUID> anchor);
    // The whole transcript in at most `pageLimit` pages (at least 1), publishing nothing; one restart when the
    // transcript changes underneath, TranscriptTooLarge when it has more pages than that.
    Task<TranscriptWindow> completeTranscript(UUID recording, std::int64_t pageLimit);
    // Follows a live recording's transcript until it is complete, gone or the caller is cancelled.
    Task<void> follow(UUID recording);
    // Rebuilds the window from the feed; false tells the caller to stop following.
    bool applyFeed(const MeetingFeed& feed, const UUID& recording, const UUID& generation);
    void feedGone(const UUID& recording, const UUID& generation);

    // ---- edits ----
    Task<bool> renameSpeaker(UUID recording, std::string binding, std::string name, std::optional<UUID> anchor);
    Task<RecordingDeletionImpact> deletionImpact(UUID recording);
    Task<bool> deleteRecording(UUID recording);
    // The recording was deleted from the account by another road (the library's own request): its rows go.
    void forget(const UUID& recording) {
        takeOut(recording);
        changed();
    }
    Task<bool> retryTranscription(UUID recording);

    ServerLibrary(ServiceClient client, std::int64_t pageSize, Clock& clock, Options options);

private:
    enum class Failure {
        cancelled,
        unauthorized,
        recordingUnavailable,
        snapshotChanged,
        libraryChanged,
        seatRequired,
        other
    };
    static Failure classify(const std::exception_ptr& failure);

    static Task<void> refreshTask(std::shared_ptr<ServerLibrary> self, std::optional<std::string> query, bool more);
    static Task<void> loadRecordersTask(std::shared_ptr<ServerLibrary> self);
    static Task<void> filterTask(std::shared_ptr<ServerLibrary> self, std::optional<std::set<std::string>> people);
    static Task<void> loadTranscriptTask(std::shared_ptr<ServerLibrary> self, UUID recording, bool more,
                                         std::optional<UUID> anchor);
    static Task<TranscriptWindow> completeTranscriptTask(std::shared_ptr<ServerLibrary> self, UUID recording,
                                                         std::int64_t pageLimit);
    static Task<void> followTask(std::shared_ptr<ServerLibrary> self, UUID recording);
    static Task<bool> renameTask(std::shared_ptr<ServerLibrary> self, UUID recording, std::string binding,
                                 std::string name, std::optional<UUID> anchor);
    static Task<RecordingDeletionImpact> impactTask(std::shared_ptr<ServerLibrary> self, UUID recording);
    static Task<bool> deleteTask(std::shared_ptr<ServerLibrary> self, UUID recording);
    static Task<bool> retryTask(std::shared_ptr<ServerLibrary> self, UUID recording);

    // The reload of a window from offset 0 (steps that read up to reloadPageLimit pages).
    static Task<TranscriptWindow> reloadWindow(std::shared_ptr<ServerLibrary> self, UUID recording,
                                               LibraryAccess access, UUID request,
                                               std::optional<TranscriptWindow> existing, bool more,
                                               std::optional<UUID> anchor, bool* dropped);
    // Cancellation (nothing), unauthorized (clear, tell the owner) and recordingUnavailable (the recording taken
    // out, with its message when `showUnavailable`) as every operation on one recording handles them; false for
    // any other failure, which is the operation's own.
    bool commonFailure(Failure failure, const UUID& recording, bool showUnavailable);
    bool current(const LibraryAccess& access) const;
    bool loadCurrent(const LibraryAccess& access, const UUID& recording, const UUID& request) const;
    void finishReading(const UUID& recording, const UUID& generation, const UUID& request);
    void rememberVitals(TranscriptWindow& window, const UUID& recording);
    // Removes the recording's rows, window and vitals.
    void takeOut(const UUID& recording);
    // Clears on `unauthorized` and tells the owner.
    void revoke();
    void setRecordings(std::vector<ServerRecording> rows, bool save = true);
    // The counts of a followed transcript, each segment's words counted once per text.
    RecorderVitals followedVitals(const std::vector<ServerSegment>& segments);
    void saveCache();
    void changed() { changed_.notify(); }

    ServiceClient client_;
    Clock& clock_;
    std::int64_t pageSize_;
    Options options_;

    std::vector<ServerRecording> recordings_;
    bool fromCache_ = false;
    std::map<UUID, TranscriptWindow> windows_;
    std::optional<std::string> libraryError_;
    std::map<UUID, std::string> readerErrors_;
    bool isRefreshing_ = false;
    std::set<UUID> loadingReaders_;
    std::set<UUID> renaming_;
    std::set<UUID> retrying_;
    bool hasMore_ = false;
    std::string query_;
    std::optional<std::set<std::string>> people_;
    std::vector<RecordingPerson> recorders_;
    std::function<void()> onAccessRevoked_;
    std::optional<AccessGrant> grant_;
    std::optional<std::string> token_;
    UUID generation_ = UUID::random();
    UUID libraryRequest_ = UUID::random();
    std::map<UUID, UUID> readerRequests_;
    std::map<UUID, RecorderVitals> vitalsHistory_;
    std::optional<Identity> cachedIdentity_;
    UserDefaults* cacheDefaults_;
    std::set<UUID> deleting_;
    // Words per segment of followed transcripts (by segment id: the text they were counted in).
    std::unordered_map<UUID, std::pair<std::string, std::int64_t>> wordCounts_;
    // The cache form of each row of recordings_, in order (rows that did not change keep theirs).
    std::vector<std::string> cachedRows_;
    std::vector<ServerRecording> cachedFrom_;
    Observable changed_;
};

// One feed passage as a transcript segment, its speaker looked up in the header's speakers: none for a
// delete, a key that is not a UUID or a passage without text.
std::optional<ServerSegment> segmentOfPassage(const MeetingFeed::Change& change,
                                              const std::map<std::string, MeetingFeed::Speaker>& speakers);
// The window's live draft of a live status and the feed's draft.
ServerLiveDraft liveDraftOf(std::string status, const std::optional<MeetingFeed::Draft>& draft);

}  // namespace orvan

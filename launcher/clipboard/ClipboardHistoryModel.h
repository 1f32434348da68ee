#pragma once

// ClipboardHistoryModel: the local clipboard history of this computer. It polls the clipboard (background
// capture calls `capture()` on every tick), turns each new text or picture into a ClipboardRecord named by a
// digest of its content, has the ClipboardArchive keep it on disk, tells the cloud clipboard of every stored
// record, and publishes the list with search, kind filter, selection and one status line. It also puts a
// history item back on the clipboard, and pastes it into the app the launcher was opened over.
//
// Works only while an account is signed in (`setAccessGranted`) and the person has not switched it off
// (`enabled`, stored under "bexil.clipboardHistoryEnabled"). Main thread only: the digest and the picture
// re-encoding run on the work executor, file work on the archive's strand; every result comes back to the
// main loop before it touches the model. Archive operations run strictly one after another in queue order.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Collation.h"
#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "launcher/clipboard/ClipboardSearchTexts.h"
#include "launcher/foundation/ClipboardArchive.h"
#include "launcher/foundation/ClipboardRecord.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/panel/PasteboardSnapshot.h"
#include "ui/qt/ImageCodec.h"

namespace orvan {

class Clock;
class Executor;
class Pasteboard;
struct PasteboardItem;
class RunLoop;
class UserDefaults;

// The pictures of the history: re-encoding what was copied as PNG (one id per picture, whichever program
// offered it) and decoding a stored PNG for display. Called on the work executor; must be thread-safe.
class ClipboardImageCodec {
public:
    virtual ~ClipboardImageCodec() = default;
    // None when the data is no readable picture or claims too many pixels.
    virtual std::optional<ImageCodec::PNGPicture> png(const Bytes& data) const = 0;
    // None when the picture is in no raster format (a vector picture among them) or cannot be read.
    virtual std::optional<ImageCodec::Bitmap> bitmap(const Bytes& png, int longestSide) const = 0;

    // The codec of ui/qt (Qt's image readers).
    static const ClipboardImageCodec& qt();
};

// What the history uses of the launcher panel to paste an item into the app the launcher was opened over.
class ClipboardPasteRoad {
public:
    virtual ~ClipboardPasteRoad() = default;
    // The launcher's session tick: it moves whenever the panel is shown or hidden or a tool is opened.
    virtual std::uint64_t sessionTick() const = 0;
    virtual void hidePanel() = 0;
    // Whether keys may be typed into other apps.
    virtual bool trusted() const = 0;
    // The app still runs and is not this one.
    virtual bool canPasteInto(const RunningApplication& app) const = 0;
    // Waits for the confirm key, brings the app forward with its focus and types the paste key when the
    // clipboard still has `changeCount`; true when the key was typed.
    virtual Task<bool> pasteIntoTarget(RunningApplication app, std::optional<FocusSnapshot> focus,
                                       std::int64_t changeCount) = 0;
    virtual void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) = 0;
};

class ClipboardHistoryModel {
public:
    static constexpr std::string_view enabledKey = "bexil.clipboardHistoryEnabled";
    static constexpr std::int64_t maximumBytes = ClipboardArchive::maximumItemBytes;
    static constexpr int unreadableLooks = 5;
    static constexpr int thumbnailPixels = 100;
    static constexpr int previewPixels = 1600;

    static constexpr std::string_view copiedText = "Copied to clipboard";
    static constexpr std::string_view pasteByHandText = "Copied. Switch to your app and press Ctrl+V to paste.";
    static constexpr std::string_view copyFailedText = "Couldn’t copy this item. Please try again.";
    static constexpr std::string_view imageGoneText = "This image is no longer available.";
    static constexpr std::string_view accessFailedPrefix = "Couldn’t access clipboard history: ";

    struct Options {
        RunLoop* loop = nullptr;                      // required: the main loop
        Clock* clock = nullptr;                       // required
        Pasteboard* pasteboard = nullptr;             // required
        UserDefaults* defaults = nullptr;             // required
        std::filesystem::path folder;                 // required: the history folder
        Executor* files = nullptr;                    // the archive's file work; default the blocking executor
        Executor* work = nullptr;                     // digests and pictures; default the thread pool
        const ClipboardImageCodec* images = nullptr;  // default the Qt codec
        ClipboardPasteRoad* paste = nullptr;          // none: items are only copied
        // The display name of the front app, none when there is none.
        std::function<std::optional<std::string>()> frontAppName;
        // Counts one clipboard paste for time saved.
        std::function<void()> recordPaste;
    };

    // What the background half of a capture answers.
    struct CaptureResult {
        std::int64_t changeCount = 0;
        std::optional<ClipboardRecord> record;
        std::optional<Bytes> png;  // with an image record only
    };

    // An archive operation: answers the archive's new list.
    using Operation = std::function<Task<std::vector<ClipboardRecord>>(ClipboardHistoryModel&)>;

    explicit ClipboardHistoryModel(Options options);
    ~ClipboardHistoryModel();
    ClipboardHistoryModel(const ClipboardHistoryModel&) = delete;
    ClipboardHistoryModel& operator=(const ClipboardHistoryModel&) = delete;

    // Published state; every change notifies `observe`.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> changed) {
        return changes_.observe(std::move(changed));
    }
    const std::vector<ClipboardRecord>& records() const { return records_; }
    const std::string& query() const { return query_; }
    const std::string& filter() const { return filter_; }
    int selectedIndex() const { return selectedIndex_; }
    const std::optional<std::string>& status() const { return status_; }
    bool isPasting() const { return isPasting_; }
    bool enabled() const { return enabled_; }

    // A different text puts the selection on the first row and clears the status.
    void setQuery(std::string query);
    // "all", "text" or "image"; every assignment puts the selection on the first row.
    void setFilter(std::string filter);
    void setSelectedIndex(int index);
    void setStatus(std::optional<std::string> status);
    // Stored in the user defaults; switching off stops capturing but keeps the records usable.
    void setEnabled(bool enabled);

    std::vector<ClipboardRecord> visible() const;
    // The kind filter and the search as they stand, prepared once for many records: whether a record is one of
    // `visible` (ClipboardRecord::matches in the user's locale, without weighing the query again per record).
    // Used while the filter and query stay as they are, on one thread.
    class Visibility {
    public:
        explicit Visibility(const ClipboardHistoryModel& history);
        ~Visibility();
        bool operator()(const ClipboardRecord& record) { return (*this)(record, nullptr); }
        // The same, reading the record's texts as `weighed` holds them when it is given (of this record, by
        // `collator`).
        bool operator()(const ClipboardRecord& record, const ClipboardSearchTexts* weighed);
        // Names this filter and search (with the locale) for remembering answers; empty when every record of
        // the kind shows.
        const std::string& key() const { return key_; }
        // The search's collation; none for an empty query.
        const text::Collator* collator() const { return collator_.get(); }

    private:
        std::string filter_;
        std::string key_;
        std::shared_ptr<const text::Collator> collator_;
        std::unique_ptr<text::Collator::Finder> finder_;  // none for an empty query
    };
    Visibility visibility() const { return Visibility(*this); }
    // The collation the search compares with: the user's locale, ignoring case.
    static std::shared_ptr<const text::Collator> searchCollator();
    std::optional<ClipboardRecord> selected() const;

    bool accessGranted() const { return accessGranted_; }
    std::int64_t lastChange() const { return lastChange_; }
    std::uint64_t captureGeneration() const { return captureGeneration_; }
    bool capturing() const { return captureTask_.has_value(); }
    bool loadStarted() const { return loadStarted_; }
    // The first load has finished.
    bool loaded() const { return loaded_; }
    const std::optional<RunningApplication>& target() const { return target_; }
    ClipboardArchive& archive() { return *archive_; }

    // The signed-in state changed. Withdrawn access ends captures in flight and forgets the target.
    void setAccessGranted(bool granted);
    // Queues the first load of the archive (once per process, once access is granted).
    void loadIfNeeded();
    // The launcher opens the Clipboard tab for pasting into `target`: ends the claim of a running copy, resets
    // search, filter, selection and status, and polls once.
    void prepare(std::optional<RunningApplication> target, std::optional<FocusSnapshot> focus);
    // One clipboard poll; the reading of content runs in a task.
    void capture();
    // Queues an archive operation.
    void perform(Operation operation);
    // Keeps contents that were on the clipboard and are gone from it (the person's copy that an insert into another
    // app did not put back), as a copy of `source`, while the history captures.
    void keep(const std::vector<PasteboardItem>& items, std::string source);
    // Forget captures in flight and take what is on the clipboard now as seen (before the history is cleared).
    void forgetClipboard();

    // The archive operations.
    static Operation load();
    static Operation store(ClipboardRecord record, std::optional<Bytes> png);
    static Operation markUsed(ClipboardRecord record);
    static Operation remove(std::string id);
    static Operation clear();

    // A stored record's picture for display, at most 100 (thumbnail) or 1600 pixels on its longer side; none
    // when the file cannot be read or decoded.
    Task<std::shared_ptr<const ImageCodec::Bitmap>> image(ClipboardRecord record, bool thumbnail);

    // Copies the record to the clipboard, and pastes it into the target when `paste` (runs in a task).
    void use(ClipboardRecord record, bool paste);
    // The same for content held by the caller (UTF-8 text, else PNG), done before it returns but for the paste.
    void useContent(Bytes content, bool isText, bool paste);

    // Each record just stored (the cloud clipboard queues it).
    [[nodiscard]] Observable::Subscription observeStored(std::function<void(const ClipboardRecord&)> stored);

    // The background half of a capture (any thread): image before text, sizes checked before any digest.
    static CaptureResult buildCapture(const PasteboardSnapshot& snapshot, const std::string& source, TimePoint copiedAt,
                                      const ClipboardImageCodec& images);
    // Lowercase hexadecimal SHA-256 of "<prefix>:" and the content.
    static std::string contentID(std::string_view prefix, const Bytes& content);

private:
    Task<void> runCapture(PasteboardSnapshot snapshot, std::string source, TimePoint copiedAt, std::uint64_t generation,
                          std::uint64_t task);
    Task<void> runOperations();
    // The background half of a capture, off the loop; none when it was cancelled or refused.
    Task<std::optional<CaptureResult>> buildOffLoop(PasteboardSnapshot snapshot, std::string source,
                                                    TimePoint copiedAt);
    Task<void> runKeep(PasteboardSnapshot snapshot, std::string source, TimePoint copiedAt, std::uint64_t generation);
    Task<void> runUse(ClipboardRecord record, bool paste, std::optional<RunningApplication> target,
                      std::optional<FocusSnapshot> focus, std::uint64_t tick, UUID use);
    Task<void> reportPaste(RunningApplication target, std::optional<FocusSnapshot> focus, std::int64_t change, UUID use,
                           bool byUseID);
    void apply(std::vector<ClipboardRecord> records);
    // Clears the clipboard and writes one item with the marker; the change count after, none when refused.
    std::optional<std::int64_t> write(const Bytes& content, bool isText);
    bool canPaste(const std::optional<RunningApplication>& target) const;
    void notify() { changes_.notify(); }
    // The KDE password hint says "secret".

    Options options_;
    Observable changes_;

    std::vector<ClipboardRecord> records_;
    std::string query_;
    std::string filter_ = "all";
    int selectedIndex_ = 0;
    std::optional<std::string> status_;
    bool isPasting_ = false;
    bool enabled_ = true;

    std::optional<RunningApplication> target_;
    std::optional<FocusSnapshot> targetFocus_;
    bool accessGranted_ = false;
    std::int64_t lastChange_ = -1;
    struct Unreadable {
        std::int64_t change = -1;
        int looks = 0;
    } unreadable_;
    std::unique_ptr<ClipboardArchive> archive_;
    UUID useID_;
    std::deque<Operation> operations_;
    bool operationsRunning_ = false;
    bool loadStarted_ = false;
    bool loaded_ = false;
    std::optional<std::uint64_t> captureTask_;  // the id of the capture in flight
    std::uint64_t captureTasks_ = 0;
    std::uint64_t captureGeneration_ = 0;
    TaskHandle<void> captureHandle_;

    Observable storedSignal_;
    std::optional<ClipboardRecord> lastStored_;

    TaskScope tasks_;  // last: ends the tasks before the rest goes
};

}  // namespace orvan

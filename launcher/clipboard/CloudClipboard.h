#pragma once

// CloudClipboard: the account-backed clipboard. While the person's switch is on and an account is signed in,
// every record the local history stores is queued in a persisted outbox and sent, one at a time, to the
// account's clipboard on the platform, where the person's other devices see it; records that cannot or must
// not be sent get a short reason beginning with "Only on this computer". It also lists the account's items of
// every device, deletes and clears them, fetches an item's content, and builds the merged rows of the
// launcher's Clipboard tab.
//
// The outbox file ("Orvan/ClipboardOutbox.json" in the data folder, 0600) is shared by every account of this
// user, so each entry names the account it was copied under ("issuer|subject"): the sender sends only the
// signed-in account's entries, and another account's wait for it. Main thread only; the file is read once, off
// the main loop, and every change is written whole, in order, on the file executor.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/platform/PlatformClipboard.h"
#include "launcher/clipboard/LauncherClipboardItem.h"
#include "launcher/foundation/ClipboardRecord.h"

namespace orvan {

class Clock;
class ClipboardRowCache;
class CopyTable;
class Executor;
class ClipboardHistoryModel;
class RunLoop;
class UserDefaults;

// What the cloud clipboard uses of the signed-in account.
class CloudClipboardAccount {
public:
    struct Session {
        // "issuer|subject" of the signed-in person: the owner of the entries queued now.
        std::string owner;
        // This computer's device id, when it has one.
        std::optional<std::string> deviceID;
        PlatformClipboard clipboard;
    };
    virtual ~CloudClipboardAccount() = default;
    // The account is in its signed-in phase.
    virtual bool signedIn() const = 0;
    // The cached session's client; none without one.
    virtual std::optional<Session> session() const = 0;
};

class CloudClipboard {
public:
    static constexpr std::string_view enabledKey = "orvan.cloudClipboard.enabled";
    static constexpr const char* outboxFileName = "ClipboardOutbox.json";
    static constexpr int listLimit = 100;
    static constexpr double successPause = 1;
    static constexpr double networkPause = 30;

    static constexpr std::string_view onlyHere = "Only on this computer";
    static constexpr std::string_view overLimit = "Only on this computer · over 20 MB";
    static constexpr std::string_view neverSent = "Only on this computer · files are never sent";
    static constexpr std::string_view sendingText = "Sending…";
    static constexpr std::string_view itemGoneText = "This item is no longer available.";
    // The device of this computer's own rows.
    static constexpr std::string_view thisComputerDevice = "this computer";

    // One outbox entry: a record waiting to be sent under an account.
    struct Outgoing {
        std::string id;
        ClipboardRecord::Kind kind = ClipboardRecord::Kind::text;
        TimePoint copiedAt{};
        std::string account;
        bool operator==(const Outgoing&) const = default;
    };

    struct Options {
        RunLoop* loop = nullptr;                   // required: the main loop
        Clock* clock = nullptr;                    // required
        UserDefaults* defaults = nullptr;          // required
        ClipboardHistoryModel* history = nullptr;  // required
        CloudClipboardAccount* account = nullptr;  // required
        std::filesystem::path folder;              // required: where the outbox file lives
        Executor* files = nullptr;                 // default the blocking executor
        const CopyTable* copy = nullptr;           // status texts and device labels; none: keys and "Computer"
        // The clipboard job: registered on activation, stopped on deactivation.
        std::function<void(UUID)> registerJob;
        std::function<void(UUID)> stopJob;
    };

    explicit CloudClipboard(Options options);
    ~CloudClipboard();
    CloudClipboard(const CloudClipboard&) = delete;
    CloudClipboard& operator=(const CloudClipboard&) = delete;

    [[nodiscard]] Observable::Subscription observe(std::function<void()> changed) {
        return changes_.observe(std::move(changed));
    }

    bool enabled() const { return enabled_; }
    // Stored, then activates or deactivates.
    void setEnabled(bool enabled);
    const std::vector<ClipboardItem>& items() const { return items_; }
    const std::optional<ClipboardUsage>& usage() const { return usage_; }
    const std::set<std::string>& sending() const { return sending_; }
    const std::map<std::string, std::string>& refused() const { return refused_; }
    const std::optional<std::string>& status() const { return status_; }
    void setStatus(std::optional<std::string> status);
    const std::vector<Outgoing>& outbox() const { return outbox_; }
    bool outboxLoaded() const { return loaded_; }
    bool senderRunning() const { return senderRun_.has_value(); }
    const std::optional<UUID>& jobID() const { return jobID_; }

    // Starts work when the switch is on and the account signed in: the job, a listing, the sender.
    void activate();
    // Stops all work and forgets the account's items; the outbox stays.
    void deactivate();
    // A record the history just stored.
    void enqueue(const ClipboardRecord& record);
    // The person keeps a waiting record local (not while it is being sent).
    void keepOnThisComputer(const std::string& id);
    // Starts the sender unless one runs.
    void sendPending();

    // Listing.
    void refresh();
    void remove(const ClipboardItem& item);
    void clear(bool allDevices);
    Task<std::optional<Bytes>> content(ClipboardItem item);
    void removeItem(const std::string& id);
    void removeDevice(const std::optional<std::string>& device);
    // Someone's person stream reported an item added on `device` (none: unknown).
    void itemAdded(const std::optional<std::string>& device);

    // The merged rows: every cloud item, then the local records the account lacks, newest first (stable).
    // With a cache, rows whose item or record did not change since its last reading share what they had.
    std::vector<LauncherClipboardItem> launcherItems(const std::vector<ClipboardRecord>& records,
                                                     ClipboardRowCache* cache = nullptr) const;
    LauncherClipboardItem launcherItem(const ClipboardItem& item) const;
    // The note of a local row: its refusal, "Sending…" (or the sender's wait) or "Only on this computer".
    std::string note(const ClipboardRecord& record) const;

    // The notes of many local rows, for one reading of the rows (the outbox looked up by id).
    class Notes {
    public:
        explicit Notes(const CloudClipboard& cloud);
        std::string of(const ClipboardRecord& record) const;

    private:
        const CloudClipboard& cloud_;
        std::unordered_set<std::string_view> waiting_;
    };
    // The wait text of the sender and the listing (the job state "waiting: network" in words).
    std::optional<std::string> networkWaitText() const;

    // The outbox file's text and its reading (strict: any bad entry makes the whole file an empty outbox).
    static std::string encodeOutbox(const std::vector<Outgoing>& outbox);
    static std::vector<Outgoing> decodeOutbox(const Bytes& data);

private:
    enum class Outcome { sent, rateLimited, refused, accountRefused, waitForNetwork };
    struct UploadResult {
        Outcome outcome = Outcome::sent;
        std::optional<ClipboardItem> item;
        std::optional<double> retryAfter;
        std::string reason;
    };

    Task<void> loadOutbox();
    void saveOutbox();
    Task<void> runSender(std::uint64_t run);
    Task<UploadResult> upload(Outgoing entry, CloudClipboardAccount::Session session);
    Task<void> runRefresh(PlatformClipboard clipboard, std::uint64_t run);
    Task<void> runRemove(PlatformClipboard clipboard, std::string id);
    Task<void> runClear(PlatformClipboard clipboard, std::string device, std::optional<std::string> thisDevice);
    std::string deviceLabel(const std::optional<std::string>& platform) const;
    static std::string itemTitle(const ClipboardItem& item);
    // The row of a cloud item, with its origin and title (shared from the row cache, or made for it).
    LauncherClipboardItem cloudRow(const ClipboardItem& item, LauncherClipboardItem::Origin origin,
                                   std::string title) const;
    std::optional<std::string> currentOwner() const;
    void notify() { changes_.notify(); }

    Options options_;
    Observable changes_;

    bool enabled_ = false;
    std::vector<ClipboardItem> items_;
    std::optional<ClipboardUsage> usage_;
    std::set<std::string> sending_;
    std::map<std::string, std::string> refused_;
    std::optional<std::string> status_;
    std::vector<Outgoing> outbox_;
    bool loaded_ = false;

    TaskHandle<void> sender_;
    std::optional<std::uint64_t> senderRun_;
    std::uint64_t senderRuns_ = 0;
    TaskHandle<void> refresh_;
    std::uint64_t refreshRuns_ = 0;
    std::optional<UUID> jobID_;

    struct FileState;
    std::shared_ptr<FileState> file_;
    Observable::Subscription stored_;
    Observable::Subscription historyLoaded_;

    TaskScope tasks_;  // last: ends the tasks before the rest goes
};

}  // namespace orvan

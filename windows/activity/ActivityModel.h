#pragma once

// ActivityModel: the one model behind the Activity section and the tray's running count. It mirrors the
// job manager's registry live, loads the account's jobs on the service page by page and keeps them current
// with "job.changed" events, builds the rows of both (this computer's and the server's) on demand, counts
// the running ones every 2 s on the injected clock, holds the filter and the one stop that waits for a
// confirmation, and carries out a row's open, stop, confirmed stop and retry. Local work that tells of a
// change is counted at once only while someone looks at the rows (a page holds a Look while it is shown);
// otherwise at the next tick. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "windows/activity/ActivityRecords.h"
#include "windows/activity/ActivitySources.h"

namespace orvan {

class ActivityModel : public ActivityRecords {
public:
    static constexpr int kPageLimit = 100;
    static constexpr int kMaxPages = 5;
    static constexpr double kTickSeconds = 2.0;

    // Held by whoever shows the rows, while they are shown; it may outlive the model.
    class Look {
    public:
        Look() = default;
        Look(Look&& other) noexcept : lookers_(std::move(other.lookers_)) { other.lookers_.reset(); }
        Look& operator=(Look&& other) noexcept;
        Look(const Look&) = delete;
        Look& operator=(const Look&) = delete;
        ~Look() { release(); }

    private:
        friend class ActivityModel;
        explicit Look(std::weak_ptr<int> lookers) : lookers_(std::move(lookers)) {}
        void release();
        std::weak_ptr<int> lookers_;
    };

    ActivityModel(RunLoop& loop, Clock& clock, ActivitySources& sources);
    ~ActivityModel();
    ActivityModel(const ActivityModel&) = delete;
    ActivityModel& operator=(const ActivityModel&) = delete;

    // Published: every change of serverJobs, registry, filter, confirming or runningCount.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) {
        return changed_.observe(std::move(callback));
    }

    const std::map<std::string, ServerEntry>& serverJobs() const noexcept { return serverJobs_; }
    const std::vector<Job>& registry() const noexcept { return registry_; }
    const std::vector<std::string>& order() const noexcept { return order_; }
    const std::set<std::string>& hidden() const noexcept { return hidden_; }
    Filter filter() const noexcept { return filter_; }
    void setFilter(Filter filter);
    const std::optional<ServerStop>& confirming() const noexcept { return confirming_; }
    const std::optional<UUID>& confirmingWindow() const noexcept { return confirmingWindow_; }
    // Clears the pending stop (the sheet's Keep, or the sheet going away); nothing is stopped.
    void clearConfirming();
    int runningCount() const noexcept { return runningCount_; }
    bool active() const noexcept { return following_.has_value(); }

    // Sign-in: follows the registry, ticks every 2 s while a row is there and loads the list once. Again:
    // replaces both.
    void startTicker();
    // A source of local work changed (a recording, the cloud clipboard, folder work): recounts now while
    // someone looks, else at the next tick (started now when none runs); ticks again while a row is there.
    void poke();
    // Someone looks at the rows from now until the Look goes; the first look recounts at once.
    [[nodiscard]] Look look();
    bool lookedAt() const noexcept { return *lookers_ > 0; }
    // Sign-out: ends following and ticking and empties the model (filter and confirmingWindow stay).
    void reset();
    // Empties the model and ends its tasks for good (the app winds down).
    void close();

    // Loads the list anew (up to 5 pages of 100). A failed or unreadable load changes nothing.
    Task<void> refresh();
    void startRefresh();
    // One "job.changed" event's data object.
    void apply(const nlohmann::json& data);
    void recount();

    void stop(const Stop& stop, std::optional<UUID> window);
    Task<void> confirm(ServerStop request);
    Task<void> cancelServerJob(std::string id);
    void open(const Target& target);
    Task<void> retry(UUID recording);
    // The same on the model's own tasks, so they outlive the sheet or the page that asked.
    void startConfirm(ServerStop request) { tasks_.spawn(confirm(std::move(request))); }
    void startRetry(UUID recording) { tasks_.spawn(retry(recording)); }
    // The Stop button's label: the status words of "action.kill" (the key itself while the table is absent).
    std::string stopLabel() const { return words("action.kill"); }

    struct Counts {
        int running = 0, waiting = 0, attention = 0;
        bool operator==(const Counts&) const = default;
    };
    static Counts counts(const std::vector<Row>& rows);

    // Rows for the time `now`.
    std::vector<Row> localRows(TimePoint now) const;
    std::vector<Row> serverRows(TimePoint now) const;
    std::vector<Row> allRows(TimePoint now) const;
    std::vector<Row> filtered(std::vector<Row> rows) const;
    Row folderQuestionRow(const ServerEntry& entry, TimePoint now) const;
    Row chatJobRow(const Job& job, TimePoint now) const;
    Row serverJobRow(const ServerEntry& entry, TimePoint now) const;
    // This computer's running folder questions (asked by the quit decision and sign-out).
    std::vector<ServerEntry> localRunning() const;
    static bool hasUnsentAudio(const ActivityRecording& recording);

    static bool isTerminalState(std::string_view state) noexcept;

private:
    struct Loaded {
        std::vector<ServerEntry> entries;
        bool complete = false;
    };
    Task<Loaded> loadPages();
    Task<void> follow();
    void storeList(std::vector<ServerEntry> entries);
    // Returns whether anything changed.
    bool applyEntry(const ServerEntry& entry, bool keepNewerRevision);
    // The builders over local work already read once.
    std::vector<Row> localRows(TimePoint now, const ActivityLocalWork& work) const;
    std::vector<Row> serverRows(TimePoint now, const ActivityLocalWork& work) const;
    Row folderQuestionRow(const ServerEntry& entry, TimePoint now, int folderQuestionsAllowed) const;
    Row serverJobRow(const ServerEntry& entry, TimePoint now, const std::vector<ActivityRecording>& recordings) const;
    std::optional<std::string> thisDevice() const;
    bool isThisDevicesRun(const ServerJob& job) const;
    std::string words(std::string_view key, const std::map<std::string, CopyValue>& params = {}) const;
    std::string stateText(const JobState& state, std::string_view fallback) const;
    void publish() { changed_.notify(); }

    RunLoop& loop_;
    Clock& clock_;
    ActivitySources& sources_;

    std::map<std::string, ServerEntry> serverJobs_;
    std::vector<Job> registry_;
    Filter filter_ = Filter::all;
    std::optional<ServerStop> confirming_;
    std::optional<UUID> confirmingWindow_;
    int runningCount_ = 0;
    std::shared_ptr<int> lookers_ = std::make_shared<int>(0);  // the Looks held now
    std::set<std::string> hidden_;
    std::vector<std::string> order_;

    // Overlapping loads: only the newest started one is applied, and then the events that arrived while it
    // ran are applied again over it, so a job an event ended does not come back from an older read.
    std::uint64_t refreshesStarted_ = 0;
    int refreshesRunning_ = 0;
    std::vector<std::pair<std::uint64_t, ServerEntry>> eventsDuringLoads_;  // (refreshes started then, entry)

    Observable changed_;
    std::unique_ptr<RepeatingTimer> ticker_;
    std::optional<TaskHandle<void>> following_;
    TaskScope tasks_;  // last: its tasks use the model
};

}  // namespace orvan

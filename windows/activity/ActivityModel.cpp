/*
 * Merges two feeds into one live view of work in progress: a registry re-read whenever its event
 * stream speaks, and a server list loaded in pages and patched by single job events. Rows are not
 * stored; recount() builds them from the current state, derives the running count and decides
 * whether the timer runs. Changes reach observers through publish(). Stops go straight to the
 * sources, except server stops, which wait in confirming_ until confirm() takes them. Loads can
 * overlap, so refreshesStarted_ numbers them and a finished load compares its number before
 * touching the list.
 */
#include "windows/activity/ActivityModel.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "core/jobs/CopyTable.h"
#include "core/service/PathSegment.h"

namespace orvan {

namespace {

// The cast to unsigned char is needed: std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Removes every copy of the id, which matters because order_ may hold one twice after storeList().
void erase(std::vector<std::string>& ids, const std::string& id) { std::erase(ids, id); }

}  // namespace

ActivityModel::ActivityModel(RunLoop& loop, Clock& clock, ActivitySources& sources)
    : loop_(loop), clock_(clock), sources_(sources), tasks_(loop) {}

// The timer's callback and the follower both use this object, so both are ended before the members
// go.
ActivityModel::~ActivityModel() {
    if (ticker_) ticker_->stop();
    if (following_) following_->cancel();
}

// Any state not listed here counts as live, including an unknown one. Only events use this to drop
// a job; a loaded list keeps its finished entries.
bool ActivityModel::isTerminalState(std::string_view state) noexcept {
    return state == "succeeded" || state == "partial" || state == "failed" || state == "cancelled" ||
           state == "canceled";
}

void ActivityModel::setFilter(Filter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    publish();
}

void ActivityModel::clearConfirming() {
    if (!confirming_) return;
    confirming_.reset();
    publish();
}

// Calling it again replaces the old follower and timer. The timer must exist before recount(),
// which is what starts or stops it.
void ActivityModel::startTicker() {
    if (following_) following_->cancel();
    following_ = tasks_.spawn(follow());
    if (ticker_) ticker_->stop();
    ticker_ = std::make_unique<RepeatingTimer>(
        loop_, clock_, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(kTickSeconds)),
        [this] { recount(); });
    recount();  // ticks only while there is a row
    startRefresh();
}

void ActivityModel::poke() {
    // Nobody looks: a recording's every range and receipt need not build the rows; the tick counts them.
    if (*lookers_ == 0 && ticker_) {
        ticker_->start();
        return;
    }
    recount();
}

// The count is raised before the rows are built, and only the step from 0 to 1 recounts; a second
// look relies on pokes and ticks having kept the count current.
ActivityModel::Look ActivityModel::look() {
    if ((*lookers_)++ == 0) recount();
    return Look(lookers_);
}

ActivityModel::Look& ActivityModel::Look::operator=(Look&& other) noexcept {
    // Without this check a self-move would give up the look it is meant to keep. Otherwise the
    // look held before is released first, so its count is not lost.
    if (this != &other) {
        release();
        lookers_ = std::move(other.lookers_);
        other.lookers_.reset();
    }
    return *this;
}

void ActivityModel::Look::release() {
    // The lock fails once the model is gone, and then there is nothing to count down. Clearing the
    // pointer afterwards makes a second release harmless.
    if (const std::shared_ptr<int> lookers = lookers_.lock()) --*lookers;
    lookers_.reset();
}

void ActivityModel::reset() {
    if (following_) following_->cancel();
    following_.reset();
    if (ticker_) ticker_->stop();
    ticker_.reset();
    // Loads still under way must not fill the emptied model.
    refreshesStarted_ += 1;
    eventsDuringLoads_.clear();
    serverJobs_.clear();
    order_.clear();
    registry_.clear();
    hidden_.clear();
    confirming_.reset();
    runningCount_ = 0;
    publish();
}

// Emptying comes first, so that loads are already outdated when their tasks are closed.
void ActivityModel::close() {
    reset();
    tasks_.close();
}

// An event serves only as a signal: the whole registry is read again instead of patching one job.
// publish() follows recount() because recount() tells observers only when the running count
// changes, while the registry may differ without that.
Task<void> ActivityModel::follow() {
    registry_ = co_await sources_.jobs();
    recount();
    publish();
    AsyncStream<JobEvent> events = co_await sources_.jobEvents();
    while (auto event = co_await events.next()) {
        // A cancelled follower ends here, before it reads the registry again.
        co_await checkCancelled();
        registry_ = co_await sources_.jobs();
        recount();
        publish();
    }
}

void ActivityModel::startRefresh() { tasks_.spawn(refresh()); }

// Reads pages one after another, as each cursor comes from the page before. The result is all or
// nothing: complete stays false unless the loop ends normally, and stopping at kMaxPages counts as
// normal, so a longer list is cut there.
Task<ActivityModel::Loaded> ActivityModel::loadPages() {
    Loaded loaded;
    std::optional<std::string> cursor;
    for (int pages = 0;;) {
        AuthorizedRequest request{.method = "GET", .path = "api/v1/activity/jobs"};
        request.query.push_back({"limit", std::to_string(kPageLimit)});
        if (cursor) request.query.push_back({"cursor", *cursor});
        Page page;
        try {  // a catch of its own: the page's read and its parsing fail as one
            Bytes body = co_await sources_.request(std::move(request));
            page = Page::read(parseJson(body));
        } catch (const CancellationError&) {
            // Cancellation must pass through, or it would look like a failed page.
            throw;
        } catch (const std::exception&) {
            co_return Loaded{};  // a failed or unreadable page drops what was read
        }
        for (ServerEntry& entry : page.entries) loaded.entries.push_back(std::move(entry));
        ++pages;
        if (!page.nextCursor || pages >= kMaxPages) break;
        cursor = std::move(page.nextCursor);
    }
    loaded.complete = true;
    co_return loaded;
}

// Takes a number, loads, and stores the result only if no newer load or reset() has taken a number
// since.
Task<void> ActivityModel::refresh() {
    const std::uint64_t generation = ++refreshesStarted_;
    ++refreshesRunning_;
    // Counts the load down on every way out, also when loadPages() throws. The last load to end
    // drops the noted events, since no load is left to replay them.
    struct Running {
        ActivityModel& model;
        ~Running() {
            if (--model.refreshesRunning_ == 0) model.eventsDuringLoads_.clear();
        }
    } running{*this};
    Loaded loaded = co_await loadPages();
    if (!loaded.complete || generation != refreshesStarted_) co_return;  // failed, or a newer load runs
    storeList(std::move(loaded.entries));
    // An event noted under number 1 is skipped by load 2, which began after it; one noted under 2
    // is replayed. The revision check then keeps a listed revision 6 from being overwritten by an
    // event with revision 4.
    for (const auto& [startedBefore, entry] : eventsDuringLoads_)
        if (startedBefore >= generation) applyEntry(entry, true);
    recount();
    publish();
}

// A repeated id keeps its later entry in the map but appears twice in the order. Hidden ids
// survive only while the new list still names them, so a job that leaves and returns is shown
// again.
void ActivityModel::storeList(std::vector<ServerEntry> entries) {
    std::map<std::string, ServerEntry> byID;
    std::vector<std::string> order;
    for (ServerEntry& entry : entries) {
        if (!entry.job.id) continue;
        // Copied, because the entry holding the id is moved from two lines below.
        const std::string id = *entry.job.id;
        order.push_back(id);
        byID.insert_or_assign(id, std::move(entry));
    }
    serverJobs_ = std::move(byID);
    order_ = std::move(order);
    std::set<std::string> kept;
    for (const std::string& id : order_)
        if (hidden_.contains(id)) kept.insert(id);
    hidden_ = std::move(kept);
}

// The entry must have an id. A finished job is removed from the map, the order and the hidden ids;
// a new one goes to the front; a known one is replaced in place.
bool ActivityModel::applyEntry(const ServerEntry& entry, bool keepNewerRevision) {
    const std::string& id = *entry.job.id;
    if (isTerminalState(entry.job.state)) {
        const bool known = serverJobs_.erase(id) > 0;
        erase(order_, id);
        hidden_.erase(id);
        return known;
    }
    auto found = serverJobs_.find(id);
    if (found == serverJobs_.end()) {
        order_.insert(order_.begin(), id);
        serverJobs_.emplace(id, entry);
        return true;
    }
    // An entry is refused only if both revisions are known and the stored one is higher; equal or
    // absent revisions let it replace the stored entry.
    if (keepNewerRevision && found->second.job.revision && entry.job.revision &&
        *found->second.job.revision > *entry.job.revision)
        return false;
    found->second = entry;
    return true;
}

// Ignores data it cannot read, leaving the model as it was. The job is written out and parsed
// again so that it goes through the same reader type as a loaded entry.
void ActivityModel::apply(const nlohmann::json& data) {
    if (!data.is_object()) return;
    auto job = data.find("job");
    if (job == data.end() || !job->is_object()) return;
    ServerEntry entry;
    try {
        entry = ServerEntry::read(parseJson(job->dump()));
    } catch (const JsonError&) {
        return;
    }
    if (!entry.job.id) return;
    // Noted with the number of the newest load, so that this load, whose answer may be older than
    // the event, can apply it again.
    if (refreshesRunning_ > 0) eventsDuringLoads_.emplace_back(refreshesStarted_, entry);
    // A live event wins whatever its revision; only replays compare revisions.
    applyEntry(entry, false);
    recount();
    publish();
}

// Counts over all rows, whatever the filter. The timer is settled before the early return, because
// rows can appear or vanish while the running count stays the same.
void ActivityModel::recount() {
    const TimePoint now = clock_.wallNow();
    int running = 0;
    const std::vector<Row> rows = allRows(now);
    for (const Row& row : rows)
        if (row.category == Category::running) ++running;
    // The local work the rows are read from may end without telling: while a row is there, the tick reads it
    // again. With none, nothing changes until a source tells (poke, an event, the registry), which ticks again.
    if (ticker_ && rows.empty()) ticker_->stop();
    if (ticker_ && !rows.empty()) ticker_->start();
    if (running == runningCount_) return;
    runningCount_ = running;
    publish();
}

// Only a server stop uses the window and waits; a second one replaces the first. The other kinds
// act at once, and those that return a task run on tasks_.
void ActivityModel::stop(const Stop& stop, std::optional<UUID> window) {
    std::visit(
        [&](const auto& what) {
            using T = std::decay_t<decltype(what)>;
            if constexpr (std::is_same_v<T, Stop::Upload>) {
                sources_.removeFromQueue(what.recording);
            } else if constexpr (std::is_same_v<T, Stop::FolderIndex>) {
                tasks_.spawn(sources_.stopIndex(what.source));
            } else if constexpr (std::is_same_v<T, Stop::Clipboard>) {
                sources_.keepOnThisMac(what.clip);
            } else if constexpr (std::is_same_v<T, Stop::FolderQuestion>) {
                tasks_.spawn(cancelServerJob(what.job));
            } else if constexpr (std::is_same_v<T, ServerStop>) {
                confirmingWindow_ = window;
                confirming_ = what;
                publish();
            } else {
                sources_.cancelImport();
            }
        },
        stop.value);
}

// The request is taken by value because callers may pass what confirming_ holds, and the first
// line clears it. If the job can no longer be cancelled, nothing is sent: a job's row is merely
// hidden, and a chat has nothing to hide.
Task<void> ActivityModel::confirm(ServerStop request) {
    confirming_.reset();
    publish();
    if (!request.canCancel) {
        if (auto* job = std::get_if<ServerStop::Job>(&request.route)) hidden_.insert(job->id);
        recount();
        publish();
        co_return;
    }
    if (auto* job = std::get_if<ServerStop::Job>(&request.route)) {
        co_await cancelServerJob(job->id);
    } else {
        const auto& chat = std::get<ServerStop::Chat>(request.route);
        co_await sources_.cancelChatTurn(chat.chatID, chat.operationID);
    }
}

// The id is encoded for the path but used raw in the idempotency key, so repeated cancels of one
// job carry the same key. Cancellation of the task skips the reload; other failures do not.
Task<void> ActivityModel::cancelServerJob(std::string id) {
    try {  // a catch of its own: the job's path is checked (and may throw) as the request is built
        AuthorizedRequest request{.method = "POST",
                                  .path = "api/v1/activity/jobs/" + pathSegment(id) + "/cancel",
                                  .body = nlohmann::json::object(),
                                  .idempotencyKey = "orvan:activity:cancel:" + id};
        co_await sources_.request(std::move(request));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // a failed cancel is dropped: the reload shows the job's real state
    }
    co_await refresh();
}

void ActivityModel::open(const Target& target) { sources_.open(target); }

// The list is reloaded even when no retry is possible or the retry fails.
Task<void> ActivityModel::retry(UUID recording) {
    if (sources_.canRetryTranscription()) {
        co_await failureDropped(sources_.retryTranscription(recording));  // the answer is not used
    }
    co_await refresh();
}

ActivityModel::Counts ActivityModel::counts(const std::vector<Row>& rows) {
    Counts counts;
    for (const Row& row : rows) {
        switch (row.category) {
            case Category::running: ++counts.running; break;
            case Category::waiting: ++counts.waiting; break;
            case Category::attention: ++counts.attention; break;
        }
    }
    return counts;
}

// Works on its own copy and keeps the order of the rows that stay.
std::vector<ActivityModel::Row> ActivityModel::filtered(std::vector<Row> rows) const {
    if (filter_ == Filter::all) return rows;
    const Category wanted = filter_ == Filter::running   ? Category::running
                            : filter_ == Filter::waiting ? Category::waiting
                                                         : Category::attention;
    std::erase_if(rows, [&](const Row& row) { return row.category != wanted; });
    return rows;
}

// Local rows come first, then the server's.
std::vector<ActivityModel::Row> ActivityModel::allRows(TimePoint now) const {
    const ActivityLocalWork work = sources_.localWork();  // read once for both lists
    std::vector<Row> rows = localRows(now, work);
    std::vector<Row> server = serverRows(now, work);
    rows.reserve(rows.size() + server.size());
    rows.insert(rows.end(), std::make_move_iterator(server.begin()), std::make_move_iterator(server.end()));
    return rows;
}

std::optional<std::string> ActivityModel::thisDevice() const {
    auto device = sources_.deviceID();
    if (!device) return std::nullopt;
    return lower(*device);
}

// Both ids are compared in lower case, so "DEV-1" matches "dev-1". Without a device id on either
// side the answer is no.
bool ActivityModel::isThisDevicesRun(const ServerJob& job) const {
    if (job.kind != "local_run" || !job.deviceID) return false;
    auto device = thisDevice();
    return device && lower(*job.deviceID) == *device;
}

// Goes through the map, so the result is sorted by id and not in list order; queued runs are left
// out.
std::vector<ActivityModel::ServerEntry> ActivityModel::localRunning() const {
    std::vector<ServerEntry> running;
    for (const auto& [id, entry] : serverJobs_)
        if (entry.job.state == "running" && isThisDevicesRun(entry.job)) running.push_back(entry);
    return running;
}

std::string ActivityModel::words(std::string_view key, const std::map<std::string, CopyValue>& params) const {
    return ActivityRecords::words(sources_.copy(), key, params);
}

// Uses the fallback key when the state has no words of its own. Elapsed time is not known here, so
// one key gets "…" for it, and in any other text a leftover placeholder is cut: "Running ·
// {elapsed}" becomes "Running".
std::string ActivityModel::stateText(const JobState& state, std::string_view fallback) const {
    std::optional<CopyRef> ref = state.words();
    if (!ref) return words(fallback);
    if (ref->key == "step.research_running") ref->params.insert_or_assign("elapsed", CopyValue::text("…"));
    std::string text = words(ref->key, ref->params);
    static constexpr std::string_view placeholder = " · {elapsed}";
    // The search resumes at the same position, since erasing pulls the rest of the text up to it.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at))
        text.erase(at, placeholder.size());
    return text;
}

}  // namespace orvan

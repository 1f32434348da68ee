#include "launcher/panel/views/LauncherListModel.h"

#include <algorithm>

#include "base/Text.h"
#include "base/async/Async.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/items/InstalledApplications.h"

namespace orvan {

namespace {

double secondsOf(MonotonicTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

bool startsWithLowered(const std::string& name, const std::string& search) {
    try {
        return text::lowercased(name, "en_US").starts_with(search);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LauncherListModel::LauncherListModel(Options options)
    : state_(std::move(options.state)),
      workspace_(*options.workspace),
      scan_(options.scan ? std::move(options.scan) : [] { return InstalledApplications::scan(); }),
      blocking_(options.blocking),
      locale_(options.locale.empty() ? std::string("en_US") : std::move(options.locale)),
      runner_(std::make_unique<LauncherItemRunner>(static_cast<LauncherItemHost&>(*this), workspace_, state_->loop())),
      tasks_(state_->loop()) {
    state_->setItemList(this);
}

LauncherListModel::~LauncherListModel() { state_->setItemList(nullptr); }

std::vector<InstalledApplication> LauncherListModel::matchingApplications() const {
    const std::string search = state_->searchText();
    std::vector<InstalledApplication> found;
    if (search.empty()) {
        found = applications_;
    } else {
        for (const InstalledApplication& app : applications_) {
            bool contains = false;
            try {
                contains = text::localizedContains(app.name, search, locale_);
            } catch (const std::exception&) {
                contains = false;  // a name ICU cannot read matches nothing
            }
            if (contains) found.push_back(app);
        }
    }
    std::vector<std::pair<bool, InstalledApplication>> keyed;
    keyed.reserve(found.size());
    for (InstalledApplication& app : found) {
        const bool prefix = !search.empty() && startsWithLowered(app.name, search);
        keyed.emplace_back(prefix, std::move(app));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first;
        try {
            return text::localizedStandardCompare(a.second.name, b.second.name, locale_) < 0;
        } catch (const std::exception&) {
            return a.second.name < b.second.name;
        }
    });
    std::vector<InstalledApplication> out;
    out.reserve(keyed.size());
    for (auto& [prefix, app] : keyed) out.push_back(std::move(app));
    return out;
}

std::vector<LauncherItem> LauncherListModel::visibleItems() const {
    std::vector<LauncherItem> items;
    if (state_->selectedTab.get() == "bexil-apps") {
        for (InstalledApplication& app : matchingApplications()) items.push_back({std::move(app)});
        return items;
    }
    if (!state_->searchText().empty()) {
        for (InstalledApplication& app : matchingApplications()) items.push_back({std::move(app)});
    }
    for (Action& action : state_->visibleActions()) items.push_back({std::move(action)});
    return items;
}

void LauncherListModel::runItem(const LauncherItem& item) { runner_->runItem(item); }

void LauncherListModel::runVisible(std::size_t index) {
    std::vector<LauncherItem> items = visibleItems();
    if (items.empty()) return;
    runItem(items[std::min(index, items.size() - 1)]);
}

void LauncherListModel::setApplications(std::vector<InstalledApplication> applications) {
    applications_ = std::move(applications);
    changed_.notify();
    state_->changes().notify();
}

void LauncherListModel::refreshApplications() {
    if (refreshing_) return;
    const double now = secondsOf(state_->clock().monotonicNow());
    if (lastRefresh_ && now - *lastRefresh_ <= staleSeconds) return;
    refreshing_ = true;
    tasks_.spawn(scanTask());
}

Task<void> LauncherListModel::scanTask() {
    std::vector<InstalledApplication> found;
    try {
        std::function<std::vector<InstalledApplication>()> scan = scan_;
        if (blocking_ != nullptr) {
            found = co_await offload(*blocking_, scan);
        } else {
            found = co_await offload(scan);
        }
    } catch (const CancellationError&) {
        refreshing_ = false;
        throw;
    } catch (const std::exception&) {
        // A failed scan keeps the last list; the next showing after the pause tries again.
        refreshing_ = false;
        lastRefresh_ = secondsOf(state_->clock().monotonicNow());
        co_return;
    }
    refreshing_ = false;
    lastRefresh_ = secondsOf(state_->clock().monotonicNow());
    setApplications(std::move(found));
}

// ---- running items ------------------------------------------------------------------------------------------

bool LauncherListModel::signedIn() const { return state_->signedIn(); }
void LauncherListModel::showSignInNeeded() { state_->setMode(AppState::Mode::nokey); }
void LauncherListModel::run(const Action& action) { state_->run(action); }
void LauncherListModel::openFilesTab() { state_->openFilesTab(); }
void LauncherListModel::openClipboardHistory() { state_->openClipboardHistory(std::nullopt); }
std::uint64_t LauncherListModel::launcherGeneration() const { return LauncherGeneration::value(); }
void LauncherListModel::setLauncherError(std::string message) { state_->launcherError = std::move(message); }
void LauncherListModel::hidePanel() {
    if (state_->panel() != nullptr) state_->panel()->hide();
}

}  // namespace orvan

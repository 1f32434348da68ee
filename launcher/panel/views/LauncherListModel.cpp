#include "launcher/panel/views/LauncherListModel.h"

#include <QImage>
#include <QSize>

#include <algorithm>

#include "base/Collation.h"
#include "base/Text.h"
#include "base/async/Async.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/items/InstalledApplications.h"
#include "launcher/panel/items/LauncherIcons.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "launcher/panel/items/PreparedIcons.h"

namespace orvan {

namespace {

double secondsOf(MonotonicTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

// The name lower-cased for the prefix test; empty (no prefix of a query) when ICU cannot read it.
std::string loweredName(const std::string& name) {
    try {
        return text::lowercased(name, "en_US");
    } catch (const std::exception&) {
        return {};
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
    // The collators the list matches and orders names with (as text::localizedContains and
    // text::localizedStandardCompare use them); without collation rules each name is compared alone.
    try {
        matcher_ = text::Collator::shared(locale_, {.strength = text::Collator::Strength::primary, .numeric = false});
        sorter_ = text::Collator::shared(locale_, {.strength = text::Collator::Strength::tertiary, .numeric = true});
    } catch (const std::exception&) {
        matcher_ = nullptr;
        sorter_ = nullptr;
    }
    state_->setItemList(this);
}

LauncherListModel::~LauncherListModel() { state_->setItemList(nullptr); }

std::vector<InstalledApplication> LauncherListModel::matchingApplications() const {
    const std::string search = state_->searchText();
    // Indices into applications_, the prefix matches marked.
    std::vector<std::pair<bool, std::size_t>> keyed;
    keyed.reserve(applications_.size());
    // The query prepared once for all the names; a query ICU cannot prepare matches nothing.
    std::optional<text::Collator::Finder> finder;
    bool searchable = true;
    if (!search.empty() && matcher_ != nullptr) {
        try {
            finder.emplace(*matcher_, search);
        } catch (const std::exception&) {
            searchable = false;
        }
    }
    for (std::size_t i = 0; i < applications_.size() && searchable; ++i) {
        const InstalledApplication& app = applications_[i];
        if (!search.empty()) {
            bool contains = false;
            try {
                contains = finder ? finder->contains(app.name) : text::localizedContains(app.name, search, locale_);
            } catch (const std::exception&) {
                contains = false;  // a name ICU cannot read matches nothing
            }
            if (!contains) continue;
        }
        keyed.emplace_back(!search.empty() && loweredNames_[i].starts_with(search), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first;
        return compareNames(a.second, b.second) < 0;
    });
    std::vector<InstalledApplication> out;
    out.reserve(keyed.size());
    for (const auto& [prefix, index] : keyed) out.push_back(applications_[index]);
    return out;
}

int LauncherListModel::compareNames(std::size_t a, std::size_t b) const {
    const std::string& left = applications_[a].name;
    const std::string& right = applications_[b].name;
    // The sort keys order as the collator's comparison does; equal ones fall back to code point order.
    if (sortKeys_[a] && sortKeys_[b]) {
        if (const int byKey = sortKeys_[a]->compare(*sortKeys_[b]); byKey != 0) return byKey < 0 ? -1 : 1;
        try {
            const int byCodePoint = text::nfc(left).compare(text::nfc(right));
            return byCodePoint < 0 ? -1 : (byCodePoint > 0 ? 1 : 0);
        } catch (const std::exception&) {
            return left.compare(right);
        }
    }
    try {
        return text::localizedStandardCompare(left, right, locale_);
    } catch (const std::exception&) {
        return left < right ? -1 : (right < left ? 1 : 0);
    }
}

std::vector<LauncherItem> LauncherListModel::visibleItems() const {
    std::vector<LauncherItem> items;
    if (state_->selectedTab() == "bexil-apps") {
        std::vector<InstalledApplication> applications = matchingApplications();
        items.reserve(applications.size());
        for (InstalledApplication& app : applications) items.push_back({std::move(app)});
        return items;
    }
    std::vector<InstalledApplication> applications;
    if (!state_->searchText().empty()) applications = matchingApplications();
    std::vector<Action> actions = state_->visibleActions();
    items.reserve(applications.size() + actions.size());
    for (InstalledApplication& app : applications) items.push_back({std::move(app)});
    for (Action& action : actions) items.push_back({std::move(action)});
    return items;
}

void LauncherListModel::runItem(const LauncherItem& item) { runner_->runItem(item); }

void LauncherListModel::runVisible(std::size_t index) {
    std::vector<LauncherItem> items = visibleItems();
    if (items.empty()) return;
    runItem(items[std::min(index, items.size() - 1)]);
}

void LauncherListModel::warmUp() {
    if (warmth_ == Warmth::warm) return;
    if (applications_.empty() && (refreshing_ || !lastRefresh_)) {
        warmth_ = Warmth::waiting;  // setApplications warms when the scan arrives
        if (!refreshing_) refreshApplications();
        return;
    }
    warmth_ = Warmth::warm;
    if (matcher_ != nullptr) {
        try {
            text::Collator::Finder finder(*matcher_, "a");
            (void)finder.contains("Warm");
        } catch (const std::exception&) {
            // a collator that cannot prepare a query is found out again by the first real one
        }
    }
    prepareRows();
}

void LauncherListModel::prepareRows() {
    // The names are shaped on the main loop, a few at a turn; a name already shaped is skipped.
    std::vector<std::string> names;
    names.reserve(applications_.size());
    for (const InstalledApplication& app : applications_) names.push_back(app.name);
    LauncherItemRow::prepareApplicationTexts(names);
    prepareIcons();
}

void LauncherListModel::prepareIcons() {
    if (preparingIcons_) {
        iconsChanged_ = true;
        return;
    }
    const QSize pixels = LauncherIcons::applicationIconPixels();
    std::vector<std::string> icons;
    for (const InstalledApplication& app : applications_) {
        if (app.icon.empty() || PreparedIcons::tried(app.icon, pixels)) continue;
        if (std::find(icons.begin(), icons.end(), app.icon) == icons.end()) icons.push_back(app.icon);
    }
    if (icons.empty()) return;
    preparingIcons_ = true;
    tasks_.spawn(prepareIconsTask(std::move(icons)));
}

Task<void> LauncherListModel::prepareIconsTask(std::vector<std::string> icons) {
    // The theme's settings are read here, on the main thread; the files are found, read and drawn off it, into
    // images only (a QPixmap belongs to the main thread).
    const PreparedIcons::ThemeSetting setting = PreparedIcons::ThemeSetting::current();
    const QSize pixels = LauncherIcons::applicationIconPixels();
    std::vector<PreparedIcons::Picture> pictures;
    try {  // a catch of its own: a cancellation also ends the preparing
        std::function<std::vector<PreparedIcons::Picture>()> make = [&setting, &icons, pixels] {
            return PreparedIcons::make(setting, icons, pixels);
        };
        pictures = blocking_ != nullptr ? co_await offload(*blocking_, make) : co_await offload(make);
    } catch (const CancellationError&) {
        preparingIcons_ = false;
        throw;
    } catch (const std::exception&) {
        // Rows draw the icons themselves, as they would without a preparation.
        preparingIcons_ = false;
        co_return;
    }
    preparingIcons_ = false;
    PreparedIcons::keep(setting.theme, pixels, std::move(pictures));
    if (iconsChanged_) {
        iconsChanged_ = false;
        prepareIcons();
    }
}

void LauncherListModel::setApplications(std::vector<InstalledApplication> applications) {
    applications_ = std::move(applications);
    // The names' sort keys, made once per list rather than at every comparison of every keystroke.
    sortKeys_.assign(applications_.size(), std::nullopt);
    loweredNames_.clear();
    loweredNames_.reserve(applications_.size());
    for (const InstalledApplication& app : applications_) loweredNames_.push_back(loweredName(app.name));
    if (sorter_ != nullptr) {
        for (std::size_t i = 0; i < applications_.size(); ++i) {
            try {
                sortKeys_[i] = sorter_->sortKey(applications_[i].name);
            } catch (const std::exception&) {
                sortKeys_[i] = std::nullopt;  // compared one by one
            }
        }
    }
    changed_.notify();
    state_->itemListChanged();
    if (warmth_ == Warmth::waiting) {
        warmUp();
    } else if (warmth_ == Warmth::warm) {
        prepareRows();
    }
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
    try {  // a catch of its own: a cancellation also ends the refreshing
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
    // The same applications again (the usual case at each show after a pause) change nothing: the rows stay as
    // drawn and their sort keys as made.
    if (!found.empty() && found == applications_) co_return;
    setApplications(std::move(found));
}

// ---- running items ------------------------------------------------------------------------------------------

bool LauncherListModel::signedIn() const { return state_->signedIn(); }
void LauncherListModel::showSignInNeeded() { state_->setMode(AppState::Mode::nokey); }
void LauncherListModel::run(const Action& action) { state_->run(action); }
void LauncherListModel::openFilesTab() { state_->openFilesTab(); }
void LauncherListModel::openClipboardHistory() { state_->openClipboardHistory(std::nullopt); }
std::uint64_t LauncherListModel::launcherGeneration() const { return LauncherGeneration::value(); }
void LauncherListModel::setLauncherError(std::string message) { state_->showListError(std::move(message)); }
void LauncherListModel::hidePanel() {
    if (state_->panel() != nullptr) state_->panel()->hide();
}

}  // namespace orvan

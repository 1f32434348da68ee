/*
 * Turns the activity model's state into the observable parts of one window's page. Model notices,
 * timer ticks, key changes and selection moves all lead to refresh(), which reads the rows once,
 * derives the parts from them and leaves the filtered rows in visible_, where the selection and
 * the open and stop keys look them up. Controls write to the shared ActivityModel rather than to
 * the parts, so their effect comes back through a refresh. setShown() decides when the timer runs
 * and the list is read.
 */
#include "windows/activity/ActivityPageModel.h"

#include <set>

#include "base/async/Clock.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/activity/ActivityPageRules.h"
#include "windows/activity/ActivityTexts.h"

namespace orvan {
namespace {

using Row = ActivityModel::Row;
using Rules = ActivityPageRules;

std::string displayKeysOf(const OrvanKeyMap* keys, OrvanKeyMap::Command command) {
    return OrvanKeyMap::displayText(keys ? keys->shortcut(command)
                                         : std::string(OrvanKeyMap::defaultShortcut(command)));
}

std::string stopKeyText(const OrvanKeyMap* keys) {
    const std::optional<OrvanKeyMap::KeyboardShortcut> shortcut =
        keys ? keys->keyboardShortcut(OrvanKeyMap::Command::stop)
             : OrvanKeyMap::keyboardShortcut(OrvanKeyMap::defaultShortcut(OrvanKeyMap::Command::stop));
    return shortcut ? shortcut->portableText() : std::string();
}

// A card's rows under keys that are unique within it: a job the service listed twice gets a second key.
std::vector<ActivityShownRow> shownRows(std::vector<ActivityShownRow> rows) {
    // A repeated key counts up until it is free: three rows with the id "a" get "a", "a#2" and
    // "a#3". The first keeps its plain id.
    std::set<std::string> seen;
    for (ActivityShownRow& shown : rows)
        for (int n = 2; !seen.insert(shown.key).second; ++n) shown.key = shown.row.id + "#" + std::to_string(n);
    return rows;
}

void setCardRows(ui::KeyedRows<ActivityShownRow>& card, std::vector<ActivityShownRow> rows) {
    rows = shownRows(std::move(rows));
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    // The keys are copied out before the rows are moved into the card, in the same order, so that
    // key and row match by position.
    for (const ActivityShownRow& shown : rows) keys.push_back(shown.key);
    card.set(std::move(rows), std::move(keys));
}

}  // namespace

OrvanTone ActivityShownRow::tagTone() const { return Rules::madderTag(row) ? OrvanTone::madder : OrvanTone::saffron; }

std::string ActivityShownRow::progressValue() const { return Rules::progressValue(row.progress); }

ActivityPageModel::ActivityPageModel(Options options)
    : options_(std::move(options)), filter_(options_.model.filter()), tasks_(options_.loop) {
    ActivityModel& model = options_.model;
    // Hidden, the page shows nothing that moves: the parts are worked out again as it appears.
    subscriptions_.push_back(model.observe([this] {
        if (shown_) refresh();
    }));
    for (const Observable* other : options_.redrawOn)
        if (other)
            subscriptions_.push_back(other->observe([this] {
                if (shown_) refresh();
            }));
    stopKey_.set(stopKeyText(options_.keys));
    if (options_.keys)
        subscriptions_.push_back(options_.keys->changes().observe([this] {
            stopKey_.set(stopKeyText(options_.keys));
            // The hints are set only in refresh(), so a key change runs it without asking shown_.
            refresh();
        }));
    // Made before the page can be shown, since setShown() uses the timer without a null check.
    timeline_ =
        std::make_unique<RepeatingTimer>(options_.loop, options_.clock, std::chrono::seconds(1), [this] { refresh(); });
    // Gives each part a value before the page is first shown.
    refresh();
}

ActivityPageModel::~ActivityPageModel() {
    // The timer and the subscriptions call back into this object, so they end first, while the
    // members they touch still exist.
    timeline_.reset();
    subscriptions_.clear();
}

void ActivityPageModel::setShown(bool shown) {
    shown_ = shown;
    // Cancelled on showing as well as on hiding, so a second setShown(true) replaces the earlier
    // reading instead of adding one.
    if (appearing_) appearing_->cancel();
    appearing_.reset();
    if (!shown) {
        look_ = {};
        timeline_->stop();
        return;
    }
    // While the page is on screen its rows are counted as their work changes.
    look_ = options_.model.look();
    timeline_->start();
    refresh();
    // The list is read again each time the page appears, and no longer once it goes.
    appearing_ = tasks_.spawn(options_.model.refresh());
}

void ActivityPageModel::refresh() {
    ActivityModel& model = options_.model;
    std::vector<Row> all = model.allRows(options_.clock.wallNow());
    // Counted before the filter is applied: the summary and nothing_ speak of all work, whichever
    // filter is on.
    summary_.set(Rules::summary(ActivityModel::counts(all)));
    filter_.set(model.filter());
    nothing_.set(all.empty());

    // Moves from all, so nothing below may read it.
    visible_ = model.filtered(std::move(all));
    std::vector<ActivityShownRow> mac;
    std::vector<ActivityShownRow> server;
    for (const Row& row : visible_) {
        const bool selected = selected_ && *selected_ == row.id;
        (row.section == Section::mac ? mac : server).push_back({.key = row.id, .row = row, .selected = selected});
    }
    const std::string emptyText = Rules::emptyCardText(model.filter());
    macEmpty_.set(mac.empty() ? std::optional(emptyText) : std::nullopt);
    serverEmpty_.set(server.empty() ? std::optional(emptyText) : std::nullopt);
    setCardRows(mac_, std::move(mac));
    setCardRows(server_, std::move(server));

    // Looked up in the new visible_, so a selected row that the filter hides turns both flags off
    // while selected_ keeps its id.
    const Row* row = selectedRow();
    canOpen_.set(row && row->open);
    canStop_.set(row && row->stop);

    // The footer's key hints follow the key map.
    hints_.set({{displayKeysOf(options_.keys, OrvanKeyMap::Command::activity), ActivityTexts::activityHint},
                {displayKeysOf(options_.keys, OrvanKeyMap::Command::stop), ActivityTexts::stopHint},
                {"⏎", ActivityTexts::openHint}});
    sheet_.set(Rules::sheetItem(model, options_.window));
}

// The pointer leads into visible_ and holds only until the next refresh().
const Row* ActivityPageModel::selectedRow() const { return Rules::selectedRow(visible_, selected_); }

void ActivityPageModel::select(std::optional<std::string> id) {
    if (id == selected_) return;
    selected_ = std::move(id);
    refresh();
}

void ActivityPageModel::moveSelection(int by) { select(Rules::moveSelection(visible_, selected_, by)); }

void ActivityPageModel::openSelected() {
    if (const Row* row = selectedRow(); row && row->open) options_.model.open(*row->open);
}

void ActivityPageModel::stopSelected() {
    // The window goes along so that a stop needing confirmation is asked about here and not in
    // another window.
    if (const Row* row = selectedRow(); row && row->stop) options_.model.stop(*row->stop, options_.window);
}

void ActivityPageModel::open(const ActivityModel::Target& target) { options_.model.open(target); }

void ActivityPageModel::retry(UUID recording) { options_.model.startRetry(recording); }

void ActivityPageModel::stop(const ActivityModel::Stop& stop) { options_.model.stop(stop, options_.window); }

// filter_ is not set here: it follows in refresh(), which the model's notice starts while the page
// is shown.
void ActivityPageModel::setFilter(ActivityModel::Filter filter) { options_.model.setFilter(filter); }

void ActivityPageModel::reload() { options_.model.startRefresh(); }

void ActivityPageModel::sheetClosed() {
    // The sheet is gone already: a later stop of the same job opens one again.
    sheet_.set(std::nullopt);
    options_.model.clearConfirming();
}

std::string ActivityPageModel::stopLabel() const { return options_.model.stopLabel(); }

}  // namespace orvan

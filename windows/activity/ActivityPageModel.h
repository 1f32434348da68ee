#pragma once

// ActivityPageModel: what the Activity page of one main window shows, worked out from the activity model: the
// summary of running, waiting and failing work, the filter that is on, whether nothing runs at all, each card's
// rows (keyed rows: a row whose work moves on is changed in place) and the line a card shows without rows,
// whether Return and the stop key have a row to act on, the footer's key hints, the stop key and the stop
// confirmation this window shows. Each part tells its observers only when it changes. While the page is shown
// the parts are worked out again every second on the injected clock and at each change of what the rows read,
// and the model's Look is held; hidden, nothing is worked out (but for a change of the keys). It holds the
// selection (a row id, moved by the arrow keys) and carries out the page's controls. No Qt. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/TaskScope.h"
#include "ui/design/KeyedRows.h"
#include "ui/design/OrvanTone.h"
#include "windows/activity/ActivityModel.h"

namespace orvan {

class Clock;
class OrvanKeyMap;
class RepeatingTimer;
class RunLoop;

// One row as a card shows it.
struct ActivityShownRow {
    std::string key;  // unique within the card: a job the service listed twice gets a key of its own
    ActivityModel::Row row;
    bool selected = false;

    // The tag's tone: madder for a row that is not responding or needs attention, saffron otherwise.
    OrvanTone tagTone() const;
    // The status column's accessibility value: "" without progress, else "42 %".
    std::string progressValue() const;
    // Rows are compared under one key: what they show.
    bool operator==(const ActivityShownRow& other) const { return selected == other.selected && row == other.row; }
};

// A key of the footer: its keys as the key map shows them and what it does.
struct ActivityKeyHint {
    std::string keys;
    std::string text;
    bool operator==(const ActivityKeyHint&) const = default;
};

class ActivityPageModel {
public:
    using Section = ActivityModel::Section;

    struct Options {
        ActivityModel& model;
        RunLoop& loop;
        Clock& clock;
        // The main window that shows the page: its stops and its confirmation.
        UUID window;
        // The in-window keys (the footer's hints and the stop key); none: the defaults.
        OrvanKeyMap* keys = nullptr;
        // What else the rows read: the parts are worked out again when one of these changes.
        std::vector<const Observable*> redrawOn = {};
    };

    explicit ActivityPageModel(Options options);
    ~ActivityPageModel();
    ActivityPageModel(const ActivityPageModel&) = delete;
    ActivityPageModel& operator=(const ActivityPageModel&) = delete;

    const ObservableValue<std::string>& summary() const { return summary_; }
    const ObservableValue<ActivityModel::Filter>& filter() const { return filter_; }
    // Nothing runs at all (whatever the filter): the page shows its empty state in place of the cards.
    const ObservableValue<bool>& nothingRunning() const { return nothing_; }
    const ui::KeyedRows<ActivityShownRow>& rows(Section section) const {
        return section == Section::mac ? mac_ : server_;
    }
    // The line a card shows while the filter leaves it no rows; none while it has rows.
    const ObservableValue<std::optional<std::string>>& emptyLine(Section section) const {
        return section == Section::mac ? macEmpty_ : serverEmpty_;
    }
    const ObservableValue<bool>& canOpenSelected() const { return canOpen_; }
    const ObservableValue<bool>& canStopSelected() const { return canStop_; }
    const ObservableValue<std::vector<ActivityKeyHint>>& hints() const { return hints_; }
    // The stop key in the key map's portable text; "" when it has none.
    const ObservableValue<std::string>& stopKey() const { return stopKey_; }
    // The pending stop this window confirms.
    const ObservableValue<std::optional<ActivityModel::ServerStop>>& sheet() const { return sheet_; }

    // The page came on screen (the parts are worked out, the list is read again and the clock followed) or
    // went (the reading is cancelled and the clock no longer followed).
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // Works every part out for the current time.
    void refresh();

    const std::optional<std::string>& selected() const { return selected_; }
    void select(std::optional<std::string> id);
    // Up (-1) and Down (+1) over the rows shown.
    void moveSelection(int by);
    void openSelected();
    void stopSelected();

    // A row's controls and the header's.
    void open(const ActivityModel::Target& target);
    void retry(UUID recording);
    void stop(const ActivityModel::Stop& stop);
    void setFilter(ActivityModel::Filter filter);
    void reload();
    // The sheet went away by itself (Keep, Escape, Stop or Hide): nothing waits for confirmation any more.
    void sheetClosed();
    // The Stop button's label.
    std::string stopLabel() const;
    ActivityModel& activity() const { return options_.model; }

private:
    const ActivityModel::Row* selectedRow() const;

    Options options_;
    bool shown_ = false;
    std::optional<std::string> selected_;
    std::vector<ActivityModel::Row> visible_;  // as last worked out
    ObservableValue<std::string> summary_;
    ObservableValue<ActivityModel::Filter> filter_;
    ObservableValue<bool> nothing_;
    ui::KeyedRows<ActivityShownRow> mac_{[](const ActivityShownRow& row) { return row.key; }};
    ui::KeyedRows<ActivityShownRow> server_{[](const ActivityShownRow& row) { return row.key; }};
    ObservableValue<std::optional<std::string>> macEmpty_;
    ObservableValue<std::optional<std::string>> serverEmpty_;
    ObservableValue<bool> canOpen_;
    ObservableValue<bool> canStop_;
    ObservableValue<std::vector<ActivityKeyHint>> hints_;
    ObservableValue<std::string> stopKey_;
    ObservableValue<std::optional<ActivityModel::ServerStop>> sheet_;
    std::unique_ptr<RepeatingTimer> timeline_;
    ActivityModel::Look look_;  // held while the page is shown
    std::vector<Observable::Subscription> subscriptions_;
    std::optional<TaskHandle<void>> appearing_;  // the reading of the list as the page appears
    TaskScope tasks_;                            // last: the reading runs while the model lives
};

}  // namespace orvan

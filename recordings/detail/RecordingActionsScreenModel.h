#pragma once

// RecordingActionsScreenModel: what a recording's actions tab shows, worked out from the recording's actions
// model: the list's head (its count and the notice of a recording not on the account yet), the list's rows
// keyed by their template, and the pane of the template shown (its header, the run's words or the saved result,
// the error and the result's footer), or why there is none. It follows the actions model and publishes each
// part when it changes, so the tab touches only what changed: a run's words reach the pane alone, and a row's
// new status is an update of that row. It holds which template the person chose and takes the tab's Run
// buttons. No Qt here. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

class RecordingActionsModel;
struct AssistantTemplate;

// The head of the list.
struct ActionsListHead {
    std::string count;    // "2 actions"
    bool notice = false;  // the recording is not on the account yet: actions cannot run
    bool operator==(const ActionsListHead&) const = default;
};

// One row of the list, keyed by its template.
struct ActionListRow {
    UUID id;  // the template's
    std::string name;
    std::string status;      // "Running…", "Not run yet", "Ready · 10:42"
    bool offersRun = false;  // not run on the recording yet: the row has a Run of its own
    bool runEnabled = false;
    bool current = false;  // the template the pane shows
    std::string key() const { return id.lowercase(); }
    bool operator==(const ActionListRow&) const = default;
};

// The result footer under a saved result.
struct ActionResultFooterState {
    std::string text;  // the result's Markdown, what Copy and Insert take
    std::string insertLabel;
    bool runAgainEnabled = false;
    bool operator==(const ActionResultFooterState&) const = default;
};

// The pane beside the list.
struct ActionPane {
    // A template to show; without one the pane says why (`emptyText`) and offers the actions settings.
    bool shown = false;
    std::string emptyText;
    std::string title;
    std::string subtitle;
    bool headerRun = false;  // the header's Run: the template has not run here and is not running
    bool headerRunEnabled = false;
    bool runningLine = false;             // the template runs and no words have come yet
    bool notRunLine = false;              // not running and no result
    std::optional<std::string> markdown;  // the run's words so far, else the saved result
    std::optional<std::string> error;
    std::optional<ActionResultFooterState> footer;
    bool operator==(const ActionPane&) const = default;
};

class RecordingActionsScreenModel {
public:
    // `frontAppName`: the last other application in front (none: none is known), named by the footer's Insert.
    RecordingActionsScreenModel(std::shared_ptr<RecordingActionsModel> actions, std::string locale,
                                std::function<std::optional<std::string>()> frontAppName = {},
                                std::optional<UUID> serverID = std::nullopt);
    RecordingActionsScreenModel(const RecordingActionsScreenModel&) = delete;
    RecordingActionsScreenModel& operator=(const RecordingActionsScreenModel&) = delete;

    // ---- Published ----
    const ObservableValue<ActionsListHead>& head() const { return head_; }
    const ui::KeyedRows<ActionListRow>& rows() const { return rows_; }
    const ObservableValue<ActionPane>& pane() const { return pane_; }
    const std::optional<UUID>& selected() const { return selected_; }

    // ---- The tab's controls ----
    // The recording's id on the service; none while it is not there (nothing runs then).
    void setServerID(std::optional<UUID> serverID);
    void select(const UUID& templateID);
    // A row's Run.
    void run(const UUID& templateID);
    // The pane's Run and the footer's Run again: the template shown runs.
    void runShown();
    // The account's actions changed: the list is read again.
    void reload();
    RecordingActionsModel& actions() { return *actions_; }

private:
    void refresh();
    const AssistantTemplate* shownTemplate() const;

    std::shared_ptr<RecordingActionsModel> actions_;
    std::string locale_;
    std::function<std::optional<std::string>()> frontAppName_;
    std::optional<UUID> serverID_;
    std::optional<UUID> selected_;
    ObservableValue<ActionsListHead> head_;
    ui::KeyedRows<ActionListRow> rows_{[](const ActionListRow& row) { return row.key(); }};
    ObservableValue<ActionPane> pane_;
    std::vector<Observable::Subscription> watch_;  // last
};

}  // namespace orvan

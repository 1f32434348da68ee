#pragma once

// The actions tab of a recording's page. It renders its screen model (RecordingActionsScreenModel): the list's rows
// go through a keyed row stack, so a row whose template stays keeps its widget and only the rows the model reports
// changed are updated; the pane sets what changed.
//
// objectNames: "actionsTab", "actionsCount", "actionsNotice", "actionRow:<id>", "actionRun:<id>",
// "actionTitle", "actionSubtitle", "actionHeaderRun", "actionBody", "actionError", "actionsEmpty",
// "openActionsSettings" (its result footer: ActionResultFooter.h).

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/detail/RecordingDetail.h"

namespace orvan::ui {
class TextView;
class OrvanButton;
class RowStack;
struct RowDiff;
}  // namespace orvan::ui

namespace orvan {

class ActionResultFooter;
class MarkdownResultView;
class RecordingActionsModel;
class RecordingActionsScreenModel;
struct ActionPane;

class RecordingActionsView : public QWidget {
public:
    RecordingActionsView(std::shared_ptr<RecordingActionsModel> model, const RecordingDetailDeps& deps,
                         std::optional<UUID> serverID, QWidget* parent = nullptr);
    ~RecordingActionsView() override;
    void setServerID(std::optional<UUID> serverID);
    const std::optional<UUID>& selected() const;
    void select(const UUID& id);
    const RecordingActionsScreenModel& screen() const { return *screen_; }

private:
    void applyHead();
    void applyRows(const ui::RowDiff& diff);
    void applyPane();
    void copyResult(const std::string& text);
    void insertResult(const std::string& text);

    RecordingDetailDeps deps_;
    std::unique_ptr<RecordingActionsScreenModel> screen_;
    ui::TextView* count_;
    ui::TextView* notice_;
    ui::RowStack* rows_;
    QWidget* detail_;
    QWidget* empty_;
    ui::TextView* emptyText_;
    ui::TextView* title_;
    ui::TextView* subtitle_;
    ui::OrvanButton* headerRun_;
    ui::TextView* running_;
    ui::TextView* notRun_;
    MarkdownResultView* body_;
    ui::TextView* error_;
    QWidget* footerBox_;
    ActionResultFooter* footer_;
    std::vector<Observable::Subscription> watch_;
};

}  // namespace orvan

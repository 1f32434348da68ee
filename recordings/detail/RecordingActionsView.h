#pragma once

// The actions tab of a recording's page and its result footer. The tab renders its screen model
// (RecordingActionsScreenModel): the list's rows go through a keyed row stack, so a row whose template stays
// keeps its widget and only the rows the model reports changed are updated; the pane sets what changed.
//
// objectNames: "actionsTab", "actionsCount", "actionsNotice", "actionRow:<id>", "actionRun:<id>",
// "actionTitle", "actionSubtitle", "actionHeaderRun", "actionBody", "actionError", "actionsEmpty",
// "openActionsSettings", "resultFooter", "footerCopy", "footerRunAgain", "footerInsert", "footerShare".

#include <QWidget>

#include <functional>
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

class MarkdownResultView;
class RecordingActionsModel;
class RecordingActionsScreenModel;
struct ActionPane;

class ActionResultFooter : public QWidget {
public:
    struct Actions {
        std::function<void(const std::string&)> copy;                    // copies, confirms and counts
        std::function<void(const std::string&, QWidget* anchor)> share;  // none: no "Share…"
        std::function<std::string(const std::string&)> plainText;        // none: no "Copy as plain text"
        std::function<void()> runAgain;
        std::function<void()> insert;
    };
    ActionResultFooter(Actions actions, QWidget* parent = nullptr);
    void set(std::string text, std::string insertLabel, bool runAgainEnabled);
    const std::string& text() const { return text_; }

private:
    Actions actions_;
    std::string text_;
    ui::OrvanButton* runAgain_;
    ui::OrvanButton* insert_;
    ui::OrvanButton* share_;
};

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

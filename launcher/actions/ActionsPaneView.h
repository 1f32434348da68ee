#pragma once

// The Actions pane's widget: the list screen (filter pills, "New action", the list card with its banner,
// error, loading, empty row or action rows, the translate row, the notes), the place picker, or the action
// editor, by what the navigation holds. Renders an ActionsPaneModel; rows are kept by action id, so a change
// to one row touches that row alone. Element names: "pills", "newAction", "row:<id>", "switch:<id>",
// "edit:<id>", "staleBanner", "errorRow", "loadingRow", "emptyRow", "translate", "problemNote",
// "place:<id>", "pickerCancel", and the editor's own.

#include <QWidget>

#include <functional>
#include <memory>

#include "base/Observable.h"
#include "core/actions/ActionsNavigation.h"

namespace orvan {

class ActionEditorModel;
class ActionsPaneModel;

class ActionsPaneView final : public QWidget {
public:
    // Makes the editor of a target (an existing action in its place, or a new one in the target's place).
    using MakeEditor = std::function<std::unique_ptr<ActionEditorModel>(const ActionEditTarget& target)>;

    ActionsPaneView(ActionsPaneModel& model, MakeEditor makeEditor, QWidget* parent = nullptr);
    ~ActionsPaneView() override;

protected:
    // The panel colour behind the pane, as in the settings window.
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void renderList();

    struct Parts;
    ActionsPaneModel& model_;
    MakeEditor makeEditor_;
    std::unique_ptr<Parts> parts_;
    Observable::Subscription rowsSubscription_;
    Observable::Subscription subscription_;
};

}  // namespace orvan

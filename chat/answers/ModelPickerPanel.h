#pragma once

// ModelPickerPanel: the picker popover's content, 300 wide: the search field, the Automatic switch, your models
// (and, while searching, the matching models not in your picker, each with "Add"), the effort buttons of the
// current model and "Add models". It changes nothing itself: every pick goes to the actions it is given.
// Its lists are the keyed rows of a ModelPickerPanelModel and update in place from the rows' changes: a new
// choice touches the rows of the models chosen before and now alone, so focus and hover survive it.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "chat/answers/ModelPickerChoice.h"
#include "chat/answers/ModelPickerLayout.h"
#include "chat/answers/ModelPickerPanelModel.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace orvan {

namespace ui {
class OrvanSwitch;
class RowStack;
class TextView;
class Eyebrow;
}  // namespace ui

// What a picker asks its owner to do.
struct ModelPickerActions {
    std::function<void(std::optional<std::string>)> choose;        // a model id; none: Automatic
    std::function<void(std::optional<std::string>)> chooseEffort;  // an effort; none: the model's default
    std::function<void(const ModelPicker::Entry&)> add;            // put into your models and switch to it
    std::function<void()> manage;                                  // open the models settings
};

class ModelPickerPanel : public QWidget {
public:
    ModelPickerPanel(ModelPickerChoice choice, ModelPickerActions actions, QWidget* parent = nullptr);

    void setChoice(ModelPickerChoice choice) { model_.setChoice(std::move(choice)); }
    const ModelPickerChoice& choice() const { return model_.choice(); }
    const ModelPickerLayout::Lists& lists() const { return model_.lists(); }
    const ModelPickerPanelModel& model() const { return model_; }
    QLineEdit* searchField() const { return search_; }

    static constexpr int width = 300;
    static constexpr int maxListHeight = 280;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Brings the row widgets in line with the model's rows, given what changed since they were last applied.
    void applyYours(const ui::RowDiff& diff);
    void applyOthers(const ui::RowDiff& diff);
    // Everything but the rows: the switch, the headers, the list's height and the effort row.
    void refresh();
    void refreshEffortRow();
    void automaticToggled(bool on);

    ModelPickerPanelModel model_;
    ModelPickerActions actions_;

    QLineEdit* search_;
    ui::TextView* automaticSubtitle_;
    ui::OrvanSwitch* automatic_;
    QScrollArea* scroll_;
    QWidget* listColumn_;
    ui::TextView* yoursHeader_;
    QWidget* yoursHeaderBox_ = nullptr;
    ui::TextView* emptyNote_;
    QWidget* emptyNoteBox_ = nullptr;
    ui::RowStack* yours_;
    ui::TextView* othersHeader_;
    QWidget* othersHeaderBox_ = nullptr;
    ui::RowStack* others_;
    QWidget* effortRow_;
    std::string effortKey_;  // what the effort row shows now
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan

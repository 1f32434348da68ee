#pragma once

// ModelPickerPanel: the picker popover's content, 300 wide: the search field, the Automatic switch, your models
// (and, while searching, the matching models not in your picker, each with "Add"), the effort buttons of the
// current model and "Add models". It changes nothing itself: every pick goes to the actions it is given.
// Lists update in place (keyed by model id), so focus and hover survive a new choice.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "chat/answers/ModelPickerChoice.h"
#include "chat/answers/ModelPickerLayout.h"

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

    void setChoice(ModelPickerChoice choice);
    const ModelPickerChoice& choice() const { return choice_; }
    const ModelPickerLayout::Lists& lists() const { return lists_; }
    QLineEdit* searchField() const { return search_; }

    static constexpr int width = 300;
    static constexpr int maxListHeight = 280;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshEffortRow();
    void automaticToggled(bool on);

    ModelPickerChoice choice_;
    ModelPickerActions actions_;
    ModelPickerLayout::Lists lists_;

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
};

}  // namespace orvan

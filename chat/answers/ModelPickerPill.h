#pragma once

// ModelPickerPill: the composer's small button naming the model the next turn will use; clicking it toggles
// the picker popover (anchored under the pill). It keeps only its hover: `open` belongs to the owner, which
// hears every change through `setOpenChanged` and may set it itself (`setOpen`). Picking a model or Automatic
// closes the popover; picking an effort or adding a model leaves it open; "Add models" closes it first.

#include <QPointer>

#include <memory>

#include "chat/answers/ModelPickerPanel.h"
#include "chat/answers/RowButton.h"

namespace orvan {

class BoundPopover;

namespace ui {
class SymbolView;
class TextView;
}  // namespace ui

class ModelPickerPill : public RowButton {
public:
    // `shortcut`: the display form of the keys of the picker command, for the tooltip.
    ModelPickerPill(ModelPickerChoice choice, bool compact, ModelPickerActions actions, const QString& shortcut,
                    QWidget* parent = nullptr);
    ~ModelPickerPill() override;

    void setChoice(ModelPickerChoice choice);
    const ModelPickerChoice& choice() const { return choice_; }
    QString labelText() const;

    bool isOpen() const;
    // Shows or closes the popover without telling the owner (the owner's own change).
    void setOpen(bool open);
    // Called with the new value whenever the pill or its popover opens or closes the picker.
    void setOpenChanged(std::function<void(bool)> changed) { openChanged_ = std::move(changed); }
    void setShortcut(const QString& shortcut);

    // The open popover's panel, or nullptr.
    ModelPickerPanel* panel() const { return isOpen() ? panel_.data() : nullptr; }

private:
    QWidget* makePanel();
    void updateLook();

    ModelPickerChoice choice_;
    ModelPickerActions actions_;
    std::function<void(bool)> openChanged_;
    ui::TextView* label_;
    ui::SymbolView* chevron_;
    QPointer<ModelPickerPanel> panel_;
    std::unique_ptr<BoundPopover> popover_;  // the open flag, shown as the popover
};

}  // namespace orvan

#pragma once

// The settings pane "Shortcuts" over its model: the keys card (one row per key, each with its key button and,
// for the capture rows, the trigger select), the card of the account's actions with shortcuts, the refusal
// note while a key was refused, and the footer. Rows are made once and updated in place. The header accessory
// (ShortcutsHeader) holds the hint and "Reset all". Main thread only.

#include <QWidget>

#include <map>
#include <string>

#include "base/Observable.h"
#include "windows/settings/ShortcutsPaneModel.h"

namespace orvan {

namespace ui {
class KeyButton;
class OrvanCard;
class OrvanSelect;
class TextView;
}  // namespace ui

class ShortcutsPane : public QWidget {
public:
    explicit ShortcutsPane(ShortcutsPaneModel& model, QWidget* parent = nullptr);
    ~ShortcutsPane() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct RowParts {
        ui::TextView* subtitle = nullptr;
        QWidget* conflict = nullptr;
        ui::OrvanSelect* trigger = nullptr;
        ui::KeyButton* key = nullptr;
    };
    void render();
    void renderActions();

    ShortcutsPaneModel& model_;
    std::map<std::string, RowParts> rows_;
    ui::OrvanCard* actionsCard_ = nullptr;
    QWidget* actionsBody_ = nullptr;
    ui::TextView* problem_ = nullptr;
    Observable::Subscription changes_;
};

// The pane's header accessory: "Click a key to change it" and "Reset all".
QWidget* shortcutsHeader(ShortcutsPaneModel& model);

}  // namespace orvan

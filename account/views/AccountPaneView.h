#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "base/Observable.h"

class QLineEdit;

namespace orvan {

class AccountPaneModel;

namespace ui {
class OrvanCardRow;
class TextView;
}  // namespace ui

// The account pane: the identity card (header, Plan, Role), the credit card (Credit, This month), the device
// card (This computer, Sign out), the settings model's problem as a note while it has one, and the closing
// note. Updates its texts in place whenever the model changes, so the name field keeps its focus; tells the
// model when it comes on screen and when it leaves.
class AccountPaneView : public QWidget {
public:
    explicit AccountPaneView(AccountPaneModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();

    AccountPaneModel& model_;
    QWidget* avatar_ = nullptr;
    ui::TextView* displayName_ = nullptr;
    ui::TextView* email_ = nullptr;
    ui::OrvanCardRow* plan_ = nullptr;
    QWidget* planTag_ = nullptr;
    std::optional<std::string> planTagShown_;
    ui::OrvanCardRow* role_ = nullptr;
    ui::OrvanCardRow* credit_ = nullptr;
    ui::OrvanCardRow* month_ = nullptr;
    ui::OrvanCardRow* thisComputer_ = nullptr;
    QWidget* rename_ = nullptr;
    QWidget* editing_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    ui::TextView* problem_ = nullptr;
    Observable::Subscription subscription_;
};

}  // namespace orvan

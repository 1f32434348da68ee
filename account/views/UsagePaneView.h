#pragma once

// The time-saved pane: this month's time and figures, where the time went, and how it is counted with the
// chat-counting switch, the reset (after a confirmation) and the estimates editor, over a UsagePaneModel. Its
// figures and breakdown rows update in place: a kind whose figures change touches its own row alone.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "account/views/UsagePaneModel.h"
#include "base/Observable.h"

namespace orvan {

namespace ui {
class HostWindow;
class InfoTip;
class OrvanSwitch;
class RowStack;
class TextView;
}  // namespace ui

class UsagePaneView final : public QWidget {
public:
    explicit UsagePaneView(UsagePaneModel& model, QWidget* parent = nullptr);
    ~UsagePaneView() override;

    // The open reset confirmation and estimates editor windows, or nullptr.
    QWidget* resetConfirmation() const { return confirmation_; }
    QWidget* estimatesEditor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // Brings the breakdown's rows in line with the model's, given what changed since they were last applied.
    void applyRows(const ui::RowDiff& diff);
    void renderDialogs();

    UsagePaneModel& model_;
    ui::TextView* monthLine_ = nullptr;
    ui::TextView* total_ = nullptr;
    ui::TextView* actions_ = nullptr;
    ui::TextView* chats_ = nullptr;
    ui::TextView* answers_ = nullptr;
    ui::RowStack* rows_ = nullptr;
    QWidget* countedTitle_ = nullptr;
    ui::InfoTip* info_ = nullptr;
    std::string explanation_;
    ui::OrvanSwitch* switch_ = nullptr;
    ui::TextView* problem_ = nullptr;
    QPointer<QWidget> confirmation_;
    QPointer<QWidget> editor_;
    Observable::Subscription rowsWatch_;
    Observable::Subscription subscription_;
};

// A plain window holding the pane, until the settings window hosts it.
std::unique_ptr<ui::HostWindow> makeUsagePaneWindow(UsagePaneModel& model);

}  // namespace orvan

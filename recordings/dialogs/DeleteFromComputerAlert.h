#pragma once

// The confirmation before a recording's audio is deleted from this computer: Escape cancels, no key deletes.

#include <QWidget>

#include "base/Observable.h"

namespace orvan::ui {
class TextView;
class OrvanButton;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;
class DeleteFromComputerModel;

class DeleteFromComputerAlert : public QWidget {
public:
    DeleteFromComputerAlert(DeleteFromComputerModel& model, const CopyTable* copy, QWidget* parent = nullptr);
    ui::OrvanButton* deleteButton() const { return delete_; }
    ui::OrvanButton* cancelButton() const { return cancel_; }
    ui::TextView* titleView() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape cancels; no key deletes.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();

    DeleteFromComputerModel& model_;
    ui::TextView* title_;
    ui::OrvanButton* cancel_;
    ui::OrvanButton* delete_;
    Observable::Subscription titleWatch_;
};

}  // namespace orvan

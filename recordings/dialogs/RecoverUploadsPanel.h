#pragma once

// The retry-upload panel: the recordings whose audio is still to send, each with its retry, and the time of the last
// check. It shows its model (RecoverUploadsModel) and redraws the list when the model publishes another.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "recordings/dialogs/RecoverUploadsModel.h"

class QVBoxLayout;

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanCard;
}  // namespace orvan::ui

namespace orvan {

class RecoverUploadsPanel : public QWidget {
public:
    explicit RecoverUploadsPanel(RecoverUploadsModel& model, QWidget* parent = nullptr);
    ui::OrvanButton* retryAllButton() const { return retryAll_; }
    ui::TextView* countView() const { return count_; }
    ui::TextView* statusView() const { return status_; }
    const std::vector<WaitingRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    RecoverUploadsModel& model_;
    ui::TextView* count_;
    ui::TextView* status_;
    ui::OrvanCard* card_ = nullptr;
    QVBoxLayout* cardHolder_;
    ui::OrvanButton* retryAll_;
    std::vector<WaitingRow> rows_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan

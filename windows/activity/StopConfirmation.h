#pragma once

// StopConfirmation: the sheet the Activity page opens (with open(), never exec()) when a job on the service or
// a chat turn is stopped. It names the job, says what stopping means for its kind, and offers to keep it or to
// stop it; for a job the service no longer lets be cancelled it explains that the job is finishing and offers
// only to hide its row. Keep (Escape) rejects the sheet; Stop (Return) and Hide accept it and hand the stop
// to the activity model, which decides by whether the job can still be cancelled. Named parts: "stopIcon",
// "stopTitle", "stopExplanation", "keep", "confirmStop".

#include <QDialog>

#include "windows/activity/ActivityModel.h"
#include "windows/activity/StopConfirmationModel.h"

class QVBoxLayout;

namespace orvan {

namespace ui {
class OrvanButton;
}

class StopConfirmation : public QDialog {
public:
    static constexpr int kWidth = 440;

    StopConfirmation(ActivityModel::ServerStop request, ActivityModel& model, QWidget* parent = nullptr);

    const ActivityModel::ServerStop& request() const { return request_; }
    const StopConfirmationModel& texts() const { return texts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void fitHeight();

    ActivityModel::ServerStop request_;
    StopConfirmationModel texts_;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace orvan

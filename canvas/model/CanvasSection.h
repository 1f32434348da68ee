#pragma once

// The canvas section of a main window: the window's canvas page filling it, or, while the model has a failure
// and no page, the failure text centred. The page is made the first time the section is shown and moves into
// every later section view of the window; a section going away hands the page back to its model, which ends it
// once no section has shown it for a while.

#include <QPointer>
#include <QWidget>

#include <string>

#include "base/Observable.h"

namespace orvan {

class CanvasModel;
class PageNotice;

namespace ui {
class TextView;
}

class CanvasSection final : public QWidget {
public:
    CanvasSection(CanvasModel& model, QWidget* parent = nullptr);
    ~CanvasSection() override;

    // The failure text while it shows; none while the page does.
    ui::TextView* failureText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void install();
    void showFailure(const std::string& text);
    void release();

    CanvasModel& model_;
    PageNotice* failureBox_ = nullptr;
    QPointer<QWidget> page_;
    bool shown_ = false;  // counted as shown by the model
    Observable::Subscription changes_;
};

}  // namespace orvan

#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class PermissionsWindowModel;
class UserDefaults;
namespace ui {
struct RowDiff;
}

// The permissions window's content: a header, the two sections as cards with their rows, and a footer with
// "Done" (Return). Follows the model in place: a row or header whose state changes swaps only its trailing
// mark or button; rows come and go one by one.
class PermissionsWindowView : public QWidget {
public:
    PermissionsWindowView(PermissionsWindowModel& model, std::function<void()> done, QWidget* parent = nullptr);
    ~PermissionsWindowView() override;

    // As a window: takes the height its content needs at its width.
    void fitHeight();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Section;
    void render();
    // Brings a section's rows in line with the model's, given what changed since they were last applied.
    void applyRows(std::size_t section, const ui::RowDiff& diff);

    PermissionsWindowModel& model_;
    std::function<void()> done_;
    std::vector<std::unique_ptr<Section>> sections_;
    bool reshaped_ = false;  // since the window last took its height
    std::vector<Observable::Subscription> rowsWatches_;
    Observable::Subscription subscription_;
};

// The one permissions window: opened by the identity move's follow-up, answered when closed other than by
// quitting.
class PermissionsWindow {
public:
    // `makeModel` builds the window's model when it opens.
    PermissionsWindow(UserDefaults& defaults, std::function<std::unique_ptr<PermissionsWindowModel>()> makeModel);
    ~PermissionsWindow();

    bool isShown() const { return window_ != nullptr; }
    QWidget* window() const { return window_; }
    // Opens the window unless one is open.
    void show();
    // The "Done" action: closes the window, which records the answer.
    void close();
    // The app is quitting: a window closed from now on is not an answer.
    void setTerminating() { terminating_ = true; }

private:
    void closed();

    UserDefaults& defaults_;
    std::function<std::unique_ptr<PermissionsWindowModel>()> makeModel_;
    std::unique_ptr<PermissionsWindowModel> model_;
    // Refreshes the open window's model when the app becomes active.
    std::unique_ptr<QObject> activation_;
    QWidget* window_ = nullptr;
    bool terminating_ = false;
};

}  // namespace orvan

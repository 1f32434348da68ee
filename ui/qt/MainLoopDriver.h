#pragma once

#include <QObject>

#include <memory>

namespace orvan {

class RunLoop;

namespace ui {

// Drives a RunLoop from Qt's event loop on the thread that creates the driver: each time work is queued
// on the loop (from any thread, including the clock's timer thread when a deadline falls due) one Qt event
// is posted, and handling it runs the loop until idle. Nothing polls; while the loop is idle Qt sleeps.
//
// The app drives RunLoop::main() with one driver made right after the QApplication. Tests may drive a
// loop of their own and deliver the posted events with QCoreApplication::sendPostedEvents().
class MainLoopDriver final : public QObject {
public:
    explicit MainLoopDriver(RunLoop& loop, QObject* parent = nullptr);
    ~MainLoopDriver() override;

    // How many times the loop has been drained (for tests).
    int drains() const noexcept { return drains_; }

protected:
    bool event(QEvent* event) override;

private:
    struct Wake;

    RunLoop& loop_;
    std::shared_ptr<Wake> wake_;  // shared with the loop's wake handler, which may outlive the driver
    int drains_ = 0;
};

}  // namespace ui
}  // namespace orvan

#include "ui/qt/MainLoopDriver.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>

#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/log/Log.h"

namespace orvan::ui {
namespace {

const QEvent::Type drainEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// The longest a drain goes on watching for hinted answers before Qt's queued events come first.
constexpr std::chrono::milliseconds kWatchSlice{4};

}  // namespace

struct MainLoopDriver::Wake {
    std::atomic<bool> pending{false};
    std::mutex mutex;
    MainLoopDriver* driver = nullptr;  // null once the driver is gone

    // Posts one drain event unless one is already on its way. Any thread.
    void request() {
        if (pending.exchange(true)) return;
        std::lock_guard lock(mutex);
        if (driver != nullptr) QCoreApplication::postEvent(driver, new QEvent(drainEventType));
    }
};

MainLoopDriver::MainLoopDriver(RunLoop& loop, QObject* parent)
    : QObject(parent), loop_(loop), wake_(std::make_shared<Wake>()) {
    wake_->driver = this;
    loop_.setWakeHandler([wake = wake_] { wake->request(); });
    wake_->request();  // work queued before the driver existed
    // Once Qt's event loop has ended the app is shutting down: saving at quit may block this thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [] { endBlockingGuardOnThisThread(); });
}

MainLoopDriver::~MainLoopDriver() {
    std::lock_guard lock(wake_->mutex);
    wake_->driver = nullptr;
}

bool MainLoopDriver::event(QEvent* event) {
    if (event->type() != drainEventType) return QObject::event(event);
    // Cleared first: work queued while the loop runs posts the next event.
    wake_->pending.store(false);
    ++drains_;
    try {
        loop_.runUntilIdle();
        // An answer hinted to be moments away (a request to a nearby server) is watched for before Qt's loop
        // sleeps, at most for the hinted window (about a millisecond). A run of answers that keeps the watch
        // going is taken in slices, with Qt's own events (input, paints) let in between.
        const auto sliceEnds = std::chrono::steady_clock::now() + kWatchSlice;
        while (loop_.watchForWork()) {
            loop_.runUntilIdle();
            if (std::chrono::steady_clock::now() >= sliceEnds) {
                wake_->request();  // the next drain goes on watching, after what Qt has queued meanwhile
                break;
            }
        }
    } catch (const std::exception& error) {
        log::app().error("main loop work failed: %{public}s", error.what());
        wake_->request();  // the rest of the queue stays and runs next
    } catch (...) {
        log::app().error("main loop work failed");
        wake_->request();
    }
    return true;
}

}  // namespace orvan::ui

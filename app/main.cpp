// Orvan: logs the build line, then runs the Qt application, whose event loop drives the main run loop,
// until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <QApplication>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/Launch.h"
#include "base/async/Executor.h"
#include "base/async/RunLoop.h"
#include "os/log/Log.h"
#include "ui/qt/DesktopSettings.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/MainLoopDriver.h"

int main(int argc, char** argv) {
    using namespace orvan;

    // Signals are taken by one waiting thread, so block them before any other thread starts.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGINT);
    sigaddset(&quitSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

    RunLoop& loop = RunLoop::main();
    logBuildLine();
    // Faults the async runtime survives (work for a closed executor, work that threw) go to the log.
    setFaultReporter([](const char* what) { log::app().error("async runtime: %{public}s", what); });

    // Without a display (a terminal session, CI) the app still runs, on Qt's offscreen platform.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        log::app().notice("no display; running offscreen");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the app lives in the tray, not in a window
    ui::installAppFont();
    ui::DesktopSettings desktopSettings;  // the desktop's dark or light preference and its animation switch
    ui::MainLoopDriver driver(loop);

    std::mutex waiterMutex;
    bool appQuit = false;       // the app ended on its own; the waiter's signal only wakes it
    bool waiterWoken = false;   // the waiter has had its signal
    std::thread signalWaiter([&] {
        int signal = 0;
        const bool received = sigwait(&quitSignals, &signal) == 0;
        std::lock_guard lock(waiterMutex);
        waiterWoken = true;
        if (appQuit || !received) return;
        log::app().notice("quitting on signal %{public}d", signal);
        loop.post([] { QCoreApplication::quit(); });
    });

    const int status = QApplication::exec();
    {
        std::lock_guard lock(waiterMutex);
        appQuit = true;
        if (!waiterWoken) pthread_kill(signalWaiter.native_handle(), SIGTERM);
    }
    signalWaiter.join();
    log::app().notice("quit");
    return status;
}

#pragma once

// The running app's outside world on this desktop: the system clock, the standard user defaults and folders,
// the person's browser, and the desktop's facilities (network path, free space, logind's sleep and wake,
// global shortcuts, window activation, alerts). Made after the QApplication, before OrvanApp.

#include <functional>
#include <memory>

#include "app/shell/OrvanApp.h"
#include "base/async/Clock.h"

namespace orvan {

class HTTPSession;
class RunLoop;

class SystemEnvironment {
public:
    explicit SystemEnvironment(RunLoop& loop);
    ~SystemEnvironment();
    SystemEnvironment(const SystemEnvironment&) = delete;
    SystemEnvironment& operator=(const SystemEnvironment&) = delete;

    OrvanApp::Options options();

private:
    struct Facilities;
    RunLoop& loop_;
    std::unique_ptr<Facilities> facilities_;
};

// The last step before the process ends, once the app is gone: the HTTP engine under `http` is shut down (what it
// still runs fails as cancelled, nothing more is sent) and its thread waited for, then the runtime's threads come
// to rest, all within `bound`. False when they did not in time: the process must then end without its exit
// handlers, which tear down what those threads may be using (the TLS library's state, libcurl's first load among
// it; the static objects of the app).
bool settleForExit(Duration bound, HTTPSession& http);

// Blocks SIGINT and SIGTERM in the calling thread (and so in every thread started after) and takes them on the
// main thread's event loop, from a signal descriptor. Make it before any other thread starts.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Starts taking the signals (one that came earlier is taken at once): `received` runs on the Qt event loop's
    // thread, once, with the signal's number. Needs the QCoreApplication.
    void start(std::function<void(int signal)> received);
    // Stops taking them (the app ended on its own, or after a signal); later ones stay pending.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvan

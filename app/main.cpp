// Orvan: logs the build line, then runs the main run loop until SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "app/Launch.h"
#include "base/async/Executor.h"
#include "base/async/RunLoop.h"
#include "os/log/Log.h"

int main() {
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

    std::thread signalWaiter([&loop, quitSignals] {
        int signal = 0;
        if (sigwait(&quitSignals, &signal) == 0)
            log::app().notice("quitting on signal %{public}d", signal);
        loop.stop();
    });

    loop.run();
    signalWaiter.join();
    log::app().notice("quit");
    return 0;
}

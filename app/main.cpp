// Orvan: one running copy per session. A later copy hands its links to the running one and exits. The
// running copy builds the app (OrvanApp) over this desktop and runs the Qt event loop, which drives the main
// run loop, until it is asked to quit (the tray menu, SIGINT or SIGTERM).

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/OrvanApp.h"
#include "app/shell/SystemEnvironment.h"
#include "base/async/RunLoop.h"
#include "os/log/Log.h"
#include "ui/qt/SingleInstance.h"

namespace {

// A later start: hands its links and the desktop's proof of the person's action to the running copy.
int handOverToRunningCopy(int argc, char** argv, orvan::ui::SingleInstance& instance,
                          const orvan::ui::Handover& handover) {
    using namespace orvan;
    QCoreApplication core(argc, argv);
    if (!instance.handOver(handover, std::chrono::seconds(5))) {
        log::app().error("another copy holds the lock but does not answer");
        return 1;
    }
    log::app().notice("handed %{public}d link(s) to the running copy", static_cast<int>(handover.links.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvan;
    // For the start-up benchmark: ORVAN_EXIT_AT=entry ends the process as soon as main runs (the libraries
    // are loaded), ORVAN_EXIT_AT=ready once the tray item is shown and the main loop has gone idle.
    const std::string exitPoint = std::getenv("ORVAN_EXIT_AT") != nullptr ? std::getenv("ORVAN_EXIT_AT") : "";
    if (exitPoint == "entry") return 0;
    QuitSignals quitSignals;  // before any other thread starts
    // Without a display (a terminal session, CI) the app still runs, on Qt's offscreen platform.
    const bool noDisplay =
        !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    if (noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Text recognition of scanned pages runs on OpenMP threads, which by default spin while they wait: in a
    // program that stays open all day that is CPU taken from the person's own work.
    setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
    ui::Handover handover{.links = {}, .activation = ui::ActivationRequest::ofThisProcess()};
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("orvan:", 0) == 0) handover.links.emplace_back(argv[i]);

    ui::SingleInstance instance(ui::SingleInstance::defaultFolder());
    if (!instance.acquire()) return handOverToRunningCopy(argc, argv, instance, handover);
    if (noDisplay) log::app().notice("no display; running offscreen");
    RunLoop& loop = RunLoop::main();
    QApplication qt(argc, argv);
    SystemEnvironment system(loop);
    OrvanApp app(system.environment());
    app.launch();
    if (instance.listen([&app](ui::Handover later) { app.receive(std::move(later)); }))
        log::app().notice("listening for links");
    loop.post([&app, links = handover.links] { app.openLinks(links); });
    if (exitPoint == "ready") QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    quitSignals.start([&loop, &app](int signal) {
        log::app().notice("quitting on signal %{public}d", signal);
        loop.post([&app] { app.terminate(); });
    });
    const int status = QApplication::exec();
    quitSignals.stop();
    instance.stopListening();  // a copy that connects while the app winds down is not served
    loop.runUntilIdle();
    log::app().notice("quit");
    return status;
}

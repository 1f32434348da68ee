// Orvan: one running copy per session. A later copy hands its links to the running one and exits. The
// running copy builds the app (OrvanApp) over this desktop and runs the Qt event loop, which drives the main
// run loop, until it is asked to quit (the tray menu, SIGINT or SIGTERM).

#include <malloc.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/OrvanApp.h"
#include "app/shell/SystemEnvironment.h"
#include "app/tray/TrayItem.h"
#include "base/CoreDumps.h"
#include "base/async/RunLoop.h"
#include "os/http/HTTP.h"
#include "os/log/Log.h"
#include "os/loginitem/LoginItemService.h"
#include "ui/qt/SingleInstance.h"
#include "windows/scene/FrontApp.h"

// GnuTLS comes into the process under libcurl (the distribution's libcurl is linked with librtmp, which is
// linked with GnuTLS) and initialises itself as it loads: its configuration, its ASN.1 tables, its random
// generator, about 0.8 MB, though nothing here speaks TLS through it (libcurl's TLS is OpenSSL). Defining this
// function (GnuTLS's GNUTLS_SKIP_GLOBAL_INIT; the program exports it, app/CMakeLists.txt) turns that implicit
// start off; the libraries that do use GnuTLS (librtmp, FFmpeg, glib-networking, CUPS) call gnutls_global_init
// themselves.
extern "C" int _gnutls_global_init_skip(void) { return 1; }

namespace {

// How long a quitting app waits for the work it sent off the main loop.
constexpr orvan::Duration kQuitBound = std::chrono::seconds(3);

// A later start: hands its links and the desktop's proof of the person's action to the running copy.
int handOverToRunningCopy(int argc, char** argv, orvan::ui::SingleInstance& instance,
                          const orvan::ui::Handover& handover) {
    using namespace orvan;
    QCoreApplication core(argc, argv);
    if (!instance.handOver(handover, std::chrono::seconds(5))) {
        log::app().error(
            "the running copy did not confirm the hand-over, so its links may not have opened: try again; if it "
            "happens again, quit Orvan (or end its process) and start it anew");
        return 1;
    }
    log::app().notice("handed %{public}d link(s) to the running copy", static_cast<int>(handover.links.size()));
    return 0;
}

// For the start-up benchmark: once the event loop first waits for events (the start is over), writes one line
// to the descriptor named by ORVAN_READY_FD -- what the start set up with the desktop -- and, with
// ORVAN_EXIT_AT=ready, ends the loop.
// Returns the connection, to be ended with the app.
std::shared_ptr<QMetaObject::Connection> reportFirstIdle(orvan::OrvanApp& app, bool exitWhenIdle) {
    const char* fdText = std::getenv("ORVAN_READY_FD");
    const int fd = fdText != nullptr ? std::atoi(fdText) : -1;
    auto connection = std::make_shared<QMetaObject::Connection>();
    if (fd <= 2 && !exitWhenIdle) return connection;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    *connection =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&app, fd, exitWhenIdle, connection] {
            QObject::disconnect(*connection);
            if (fd > 2) {
                QSystemTrayIcon* icon = app.tray().icon();
                const bool tray = app.tray().trayAvailable() && icon != nullptr && icon->isVisible();
                // The front app is watched through the window manager of an X11 session (the xcb platform).
                const bool frontAppWatched =
                    orvan::FrontApp::shared().started() && QGuiApplication::platformName() == QStringLiteral("xcb");
                const std::string line = "idle platform=" + QGuiApplication::platformName().toStdString() +
                                         " tray=" + (tray ? "1" : "0") + " keygrabs=" + std::to_string(app.keyGrabs()) +
                                         " frontapp=" + (frontAppWatched ? "1" : "0") + "\n";
                (void)!write(fd, line.data(), line.size());
                close(fd);
            }
            if (exitWhenIdle) QCoreApplication::quit();
        });
    return connection;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvan;
    // The app holds the device token and the stores' keys: a release build leaves no core of them. Only the core
    // limit: a process marked not dumpable is refused by the desktop's portals (the file chooser, the shortcuts).
    CoreDumps::refuseInRelease(CoreDumps::Refusal::coreLimit);
    // For the start-up benchmark: ORVAN_EXIT_AT=entry ends the process as soon as main runs (the libraries
    // are loaded), ORVAN_EXIT_AT=ready once the launch has run and the main loop has first gone idle.
    const std::string exitPoint = std::getenv("ORVAN_EXIT_AT") != nullptr ? std::getenv("ORVAN_EXIT_AT") : "";
    if (exitPoint == "entry") return 0;
    // glibc gives each thread that allocates an arena of its own (up to eight per core), and memory freed in
    // one stays in it. Most of this app's threads only wait (X11 and D-Bus readers, timers); its allocating
    // work runs on the main thread and the runtime's few blocking threads. Two arenas keep the idle footprint
    // from growing with every thread that once allocated, at the price of a rarely contended lock.
    mallopt(M_ARENA_MAX, 2);
    QuitSignals quitSignals;  // before any other thread starts
    // Without a display (a terminal session, CI) the app still runs, on Qt's offscreen platform.
    const bool noDisplay =
        !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    if (noDisplay) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Text recognition of scanned pages runs on OpenMP threads, which by default spin while they wait: in a
    // program that stays open all day that is CPU taken from the person's own work.
    setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
    ui::Handover handover{.links = {}, .activation = ui::ActivationRequest::ofThisProcess()};
    // The desktop's start at login (the login item) starts in the tray, with no window.
    bool atLogin = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("orvan:", 0) == 0) handover.links.emplace_back(argv[i]);
        if (argv[i] == loginStartArgument) atLogin = true;
    }

    std::optional<ui::SingleInstance> instance;
    try {
        instance.emplace(ui::SingleInstance::defaultFolder());
        if (!instance->acquire()) return handOverToRunningCopy(argc, argv, *instance, handover);
    } catch (const std::exception& error) {
        // No private folder to meet other copies in: starting anyway could run two copies, or hand links to
        // whoever made the folder.
        log::app().fault("cannot start: no private runtime folder: %{public}s", std::string(error.what()));
        return 1;
    }
    if (noDisplay) log::app().notice("no display; running offscreen");
    RunLoop& loop = RunLoop::main();
    // The web engine is loaded with the first web page (canvas/web/WebEngine.h), which registers the pages'
    // private schemes and makes the OpenGL context the engine's views share then: made at the start
    // (Qt::AA_ShareOpenGLContexts), that context loads the desktop's OpenGL driver (in software, LLVM and a
    // thread per core) however long the app runs without a web page.
    // A web view drawn through OpenGL turns its whole window over to OpenGL composition, which fails where the
    // desktop gives no usable context (the rest of the window then shows black): the pages are drawn in
    // software, as every other view is.
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication qt(argc, argv);
    // Qt fills large areas (a window's first paint) on its pool of drawing threads, which otherwise wait 30 s
    // for more work. The app paints in short bursts and then rests for hours: the threads end 2 s after their
    // last fill.
    QThreadPool::globalInstance()->setExpiryTimeout(2000);
    std::optional<SystemEnvironment> system(std::in_place, loop);
    OrvanApp::Options options = system->options();
    options.startInTray = atLogin;
    std::optional<OrvanApp> running(std::in_place, std::move(options));
    OrvanApp& app = *running;
    app.launch();
    if (instance->listen([&app](ui::Handover later) { app.receive(std::move(later)); }))
        log::app().notice("listening for links");
    loop.post([&app, links = handover.links] { app.openLinks(links); });
    const auto idleReport = reportFirstIdle(app, exitPoint == "ready");
    quitSignals.start([&loop, &app](int signal) {
        log::app().notice("quitting on signal %{public}d", signal);
        loop.post([&app] { app.terminate(); });
    });
    const int status = QApplication::exec();
    quitSignals.stop();
    QObject::disconnect(*idleReport);
    instance->stopListening();  // a copy that connects while the app winds down is not served
    loop.runUntilIdle();
    // Shutdown's first phase runs here, with every module alive: the modules stop their tasks, close their
    // windows and save, and may run the loop to let cancelled work end. Destroying them then runs nothing.
    app.windDown();
    loop.runUntilIdle();
    running.reset();
    loop.runUntilIdle();
    // Work the app sent off the main loop (file reads, desktop look-ups, a request whose first transfer is still
    // loading libcurl) may still be running: the desktop's facilities, the static objects and the libraries' state
    // it uses must outlive it, so the process ends only once the HTTP engine's thread has ended and the runtime's
    // threads are at rest, or without destroying anything when they do not come to rest in time.
    const bool atRest = settleForExit(kQuitBound, HTTPSession::shared());
    if (atRest) system.reset();
    if (!atRest) {
        log::app().notice("quit with work still running after %{public}d s",
                          static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kQuitBound).count()));
        std::fflush(nullptr);
        std::_Exit(status);
    }
    log::app().notice("quit");
    return status;
}

// A sanitized build leaves the web engine's own reports out (canvas/web/EngineSanitizerDefaults.h).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include "canvas/web/EngineSanitizerDefaults.h"
#endif
#endif

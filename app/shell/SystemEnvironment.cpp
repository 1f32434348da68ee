#include "app/shell/SystemEnvironment.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "app/launch/Launch.h"
#include "app/links/SharedItemsFolder.h"
#include "app/tray/ShellMenu.h"
#include "base/async/Executor.h"
#include "base/async/RunLoop.h"
#include "base/async/RuntimeIdle.h"
#include "core/service/LoopbackBackendCheck.h"
#include "launcher/actions/ShortcutsBus.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/panel/CommandPanel.h"
#include "launcher/tools/capture/PortalScreenArea.h"
#include "launcher/tools/readers/DesktopFrontAppReaders.h"
#include "os/audio/AudioServer.h"
#include "os/bundle/Bundle.h"
#include "os/defaults/UserDefaults.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/http/HTTP.h"
#include "os/log/Log.h"
#include "os/loginitem/LoginItemService.h"
#include "os/paths/AppPaths.h"
#include "os/permissions/Permissions.h"
#include "os/workspace/Workspace.h"
#include "os/x11/XcbPasteboard.h"
#include "os/x11/XcbSelectionOwners.h"
#include "ui/design/Confirm.h"
#include "ui/qt/Browser.h"
#include "ui/qt/CaretBlink.h"
#include "ui/qt/DesktopConditions.h"
#include "ui/qt/DesktopSettings.h"
#include "ui/qt/DetachedProcess.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/MainLoopDriver.h"
#include "ui/qt/PortalHotkeyBackend.h"
#include "ui/qt/QtPasteboard.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

namespace {

// The session's keyboard, connected on first use: connecting to the X server blocks, and the insert road
// types off the main loop.
class LazyKeyboard final : public SyntheticKeyboard {
public:
    bool keyDown(std::uint32_t keysym) override { return keyboard().keyDown(keysym); }
    bool postPaste(PasteKeys keys) override { return keyboard().postPaste(keys); }
    bool available() override { return keyboard().available(); }

private:
    SyntheticKeyboard& keyboard() {
        std::call_once(once_, [this] { keyboard_ = makeSystemKeyboard(); });
        return *keyboard_;
    }
    std::once_flag once_;
    std::unique_ptr<SyntheticKeyboard> keyboard_;
};

}  // namespace

struct SystemEnvironment::Facilities {
    ui::DesktopSettings desktopSettings;  // the desktop's dark or light preference and its animation switch
    ui::MainLoopDriver driver;
    ui::NetworkManagerPath networkPath;
    StatvfsFreeSpace freeSpace;
    ui::LogindSleepWake sleepWake;
    SystemDesktopShortcuts desktopShortcuts;
    std::unique_ptr<ui::WindowActivation> activation = ui::makeDesktopWindowActivation();
    ui::CaretBlink caretBlink;  // text carets rest, shown, after a while without input
    // The X clipboard reader's watch of other selections, once the pasteboard has started it: the front-app
    // readers' PRIMARY watch shares its thread rather than starting one of its own.
    XcbClipboardReader::OwnerWatcher selectionOwners;
    // The sound server; libpulse is loaded and the server reached with the first question.
    std::shared_ptr<AudioServer> audio = makePulseAudioServer();

    explicit Facilities(RunLoop& loop) : driver(loop), caretBlink(loop) {}
};

SystemEnvironment::SystemEnvironment(RunLoop& loop) : loop_(loop) {
    // Faults the async runtime survives (work for a closed executor, work that threw) go to the log.
    setFaultReporter([](const char* what) { log::app().error("async runtime: %{public}s", what); });
    QApplication::setQuitOnLastWindowClosed(false);  // the app lives in the tray, not in a window
    ui::installAppFont();
    facilities_ = std::make_unique<Facilities>(loop);
}

SystemEnvironment::~SystemEnvironment() = default;

OrvanApp::Options SystemEnvironment::options() {
    Facilities& f = *facilities_;
    const char* home = std::getenv("HOME");
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    RunLoop& loop = loop_;
    return OrvanApp::Options{
        .clock = systemClock(),
        .loop = loop,
        .defaults = UserDefaults::standard(),
        .paths = AppPaths::shared(),
        .appGroup = SharedItemsFolder::appGroup(Bundle::main()),
        .home = home != nullptr ? home : "/",
        .openURL = [](const URL& page) { return ui::openInBrowser(page); },
        .openSignInPage = [](const URL& page,
                             std::function<void()> notOpened) { return ui::openInBrowser(page, std::move(notOpened)); },
        .placement = IdentityMoveModule::Placement::current(),
        .production = OrvanEnvironment::current().value() == OrvanEnvironment::production,
        .vault = std::nullopt,
        .network = {},
        .desktop =
            OrvanApp::Desktop{
                .networkPath = f.networkPath,
                .freeSpace = f.freeSpace,
                .sleepWake = f.sleepWake,
                // X11 key grabs, or the desktop portal on Wayland; key-downs run on the main loop.
                .hotkeys =
                    [&loop] {
                        return ui::makeDesktopHotkeyBackend(
                            [&loop](std::function<void()> work) { loop.post(std::move(work)); });
                    },
                .desktopShortcuts = f.desktopShortcuts,
                .desktopName = desktop != nullptr ? desktop : "",
                .startProgram = ui::startDetached,
                .loginItem = makeSystemLoginItemService(),
                .permissions = makeSystemPermissionsProbe(f.audio),
                .audio = f.audio,
                .activation = *f.activation,
                .watchFrontApp = [] { FrontApp::shared().start(); },
                .frontAppName = []() -> std::optional<std::string> {
                    const auto& last = FrontApp::shared().last();
                    if (!last || last->name.empty()) return std::nullopt;
                    return last->name;
                },
                .showAlert =
                    [](std::string_view message, std::string_view information) {
                        const QString title = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
                        ui::alert({.title = title,
                                   .text = title,
                                   .informative = QString::fromUtf8(information.data(),
                                                                    static_cast<qsizetype>(information.size()))});
                    },
                .quit = [] { QCoreApplication::quit(); },
                .windowSwitcher =
                    [&loop] {
                        return WindowSwitcherDesktop::connect(
                            [&loop](std::function<void()> work) { loop.post(std::move(work)); });
                    },
                .launcherTools =
                    [&loop] {
                        return LauncherToolsDesktop::connect(
                            [&loop](std::function<void()> work) { loop.post(std::move(work)); });
                    },
                .screenArea = [] { return portalScreenAreaSystem(runtimeFolder()); },
                // Under X11 other programs' copies are read on a connection of their own, off the main thread; on
                // Wayland Qt sees the clipboard only while an Orvan window has the focus.
                .frontAppReaders = [&f](RunLoop& loop) -> std::unique_ptr<FrontAppReaders> {
                    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
                    return std::make_unique<DesktopFrontAppReaders>(DesktopFrontAppReaders::Options{
                        .loop = loop,
                        .ownProcessID = ::getpid(),
                        .connectActivations =
                            [&loop] {
                                return makeSystemActivationSource(
                                    [&loop](std::function<void()> work) { loop.post(std::move(work)); });
                            },
                        .watchPrimary = [&f](std::function<void()> changed) -> std::shared_ptr<void> {
                            if (f.selectionOwners) {
                                if (auto watch = f.selectionOwners("PRIMARY", changed)) return watch;
                            }
                            return XcbSelectionOwnerWatch::start(std::nullopt, "PRIMARY", std::move(changed));
                        }});
                },
                .pasteboard = [&f](RunLoop& loop) -> std::unique_ptr<Pasteboard> {
                    auto qt = std::make_unique<ui::QtPasteboard>();
                    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return qt;
                    auto board = std::make_unique<XcbPasteboard>(loop, std::move(qt));
                    f.selectionOwners = board->selectionOwnerWatcher();
                    return board;
                },
                .launcher =
                    LauncherModule::Desktop{
                        .desktop = makeQtLauncherDesktop,
                        .keyboard = [] { return std::make_unique<LazyKeyboard>(); },
                        .workspace = [] { return makeDesktopWorkspace(); },
                    },
                // "ai.tallwick.orvan.Shortcuts" on the session bus; without a bus, or with the name taken, the log
                // says so and scripts find nothing.
                .serveScripts = [&loop](ShortcutsActions& actions) -> std::shared_ptr<void> {
                    auto bus = std::make_shared<ShortcutsBus>(actions, QDBusConnection::sessionBus(), loop);
                    bus->start();
                    return bus;
                },
            },
        // The local environment's backend fixture asks for its run's key on its sign-in page: read from its file
        // at each hand-off, since each run of the fixture writes a new one.
        .localBackendKey = [] { return LoopbackBackendCheck::localBackendKey(OrvanEnvironment::current().backend()); },
    };
}

bool settleForExit(Duration bound, HTTPSession& http) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // The engine first: the transfers it ends hand their waiters work on the runtime's threads, waited for next.
    if (!http.shutDown(std::chrono::ceil<std::chrono::milliseconds>(bound))) return false;
    return waitForIdleRuntime(std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now()));
}

struct QuitSignals::State {
    sigset_t signals;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    bool received = false;
};

QuitSignals::QuitSignals() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->signals);
    sigaddset(&state_->signals, SIGINT);
    sigaddset(&state_->signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &state_->signals, nullptr);
}

QuitSignals::~QuitSignals() { stop(); }

void QuitSignals::start(std::function<void(int)> received) {
    if (state_->fd >= 0) return;
    // A signal that came before this (during the start) is pending, and the descriptor is readable at once.
    state_->fd = signalfd(-1, &state_->signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (state_->fd < 0) {
        log::app().error("cannot take quit signals: %{public}s", std::string(std::strerror(errno)));
        return;
    }
    state_->notifier = std::make_unique<QSocketNotifier>(state_->fd, QSocketNotifier::Read);
    QObject::connect(state_->notifier.get(), &QSocketNotifier::activated,
                     [state = state_.get(), received = std::move(received)] {
                         signalfd_siginfo info{};
                         while (read(state->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                             if (std::exchange(state->received, true)) continue;
                             received(static_cast<int>(info.ssi_signo));
                         }
                     });
}

void QuitSignals::stop() {
    state_->notifier.reset();
    if (state_->fd >= 0) close(state_->fd);
    state_->fd = -1;
}

}  // namespace orvan

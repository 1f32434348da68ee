#include "app/tools/LauncherToolsModule.h"

#include <unistd.h>
#include <QGuiApplication>

#include <cstdlib>

#include "account/views/AccountViewSource.h"
#include "app/account/AccountModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/keys/DesktopKeyActivity.h"
#include "app/launcher/LauncherModule.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "app/switcher/WindowSwitcherModule.h"
#include "base/async/Cancellation.h"
#include "base/async/Clock.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/panel/PanelController.h"
#include "launcher/tools/BackgroundCapture.h"
#include "launcher/tools/CalculatorView.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/CharacterPickerView.h"
#include "launcher/tools/FrontAppReaders.h"
#include "launcher/tools/LauncherToolbox.h"
#include "launcher/tools/MarkupView.h"
#include "launcher/tools/MarkupWindows.h"
#include "launcher/tools/ToolHost.h"
#include "launcher/tools/capture/ScreenArea.h"
#include "launcher/tools/readers/DesktopFocusedFieldReader.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "launcher/tools/triggers/CaptureTriggers.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/XcbTextTyping.h"

namespace orvan {

LauncherToolsDesktop LauncherToolsDesktop::connect(std::function<void(std::function<void()>)> post) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("DISPLAY") == nullptr || (wayland != nullptr && *wayland != '\0')) {
        return {.unavailable =
                    "Text snippets need an X11 session: under Wayland no app sees the keys typed in "
                    "another."};
    }
    LauncherToolsDesktop desktop;
    desktop.keys = desktopKeyActivity(post);
    desktop.typing = XcbTextTyping::connect(std::nullopt, post);
    if (!desktop.keys || !desktop.typing) {
        return {.unavailable =
                    "Text snippets need the X display with its XInput 2.1 and XTest extensions, which "
                    "do not answer."};
    }
    desktop.fields = std::make_unique<DesktopFocusedFieldReader>(DesktopFocusedFieldReader::Options{.post = post});
    return desktop;
}

namespace {

std::unique_ptr<FrontAppReaders> orNone(std::unique_ptr<FrontAppReaders> readers) {
    if (readers) return readers;
    return std::make_unique<NoFrontAppReaders>();
}

}  // namespace

LauncherToolsModule::LauncherToolsModule(AccountModule& account, ShortcutsModule& shortcuts, ClipboardModule& clipboard,
                                         LauncherModule& launcher, WindowSwitcherModule& switcher, Options options)
    : account_(account),
      shortcuts_(shortcuts),
      clipboard_(clipboard),
      launcher_(launcher),
      switcher_(switcher),
      options_(std::move(options)),
      readers_(orNone(options_.readers ? options_.readers(options_.loop) : nullptr)),
      toolbox_(std::make_unique<LauncherToolbox>(
          LauncherToolbox::Options{.loop = &options_.loop,
                                   .pasteboard = &clipboard.pasteboard(),
                                   .defaults = &options_.defaults,
                                   .readers = readers_.get(),
                                   .ownProcessID = ::getpid(),
                                   .ownAppID = "orvan",
                                   .captureClipboard = [&clipboard] { clipboard.history().capture(); }})),
      host_(makeAppStateToolHost(launcher.state())),
      charactersScreen_([this](QWidget* parent) -> QWidget* {
          return new CharacterPickerView(toolbox_->characters(), toolbox_->host(), parent);
      }),
      calculatorScreen_([this](QWidget* parent) -> QWidget* {
          return new CalculatorView(toolbox_->calculator(), toolbox_->host(), parent);
      }),
      tasks_(options_.loop) {
    // The tools' background capture is the launcher's one capture of the selection and the clipboard.
    LauncherNeighbours& neighbours = launcher.state().neighbours();
    toolbox_->fill(neighbours);
    toolbox_->attach(host_.get());
    // The readers that note the front app's focus put it back too.
    neighbours.focus = readers_->focusRestorer();
    launcherPlug_ = Plug([this, &neighbours] {
        neighbours.focus = nullptr;
        neighbours.capture = nullptr;
        neighbours.calculator = nullptr;
        neighbours.characters = nullptr;
        toolbox_->attach(nullptr);
    });
    charactersPlug_ = launcher.characterScreen().plug(charactersScreen_);
    calculatorPlug_ = launcher.calculatorScreen().plug(calculatorScreen_);
}

LauncherToolsModule::~LauncherToolsModule() = default;

void LauncherToolsModule::windDown() {
    tasks_.close();
    snippetsAccount_.reset();
    accountChanged_.reset();
}

void LauncherToolsModule::startWindowSwitcher() { switcher_.start(); }

void LauncherToolsModule::startBackgroundCapture() {
    BackgroundCapture& capture = toolbox_->capture();
    auto follow = [this, &capture] {
        const bool signedIn = account_.accountSignedIn();
        if (signedIn != capture.accessGranted()) capture.setAccessGranted(signedIn);
    };
    accountChanged_ = account_.views().observe(follow);
    follow();
    capture.start();
}

void LauncherToolsModule::warmCharacterCatalogue() { toolbox_->characters().startWarmUp(); }
void LauncherToolsModule::warmWindowSwitcher() { switcher_.warmUp(); }

// ---- Screen-area capture ----

ScreenAreaCapture& LauncherToolsModule::capture() {
    if (capture_) return *capture_;
    ScreenAreaSystem system;
    if (options_.screenArea) {
        system = options_.screenArea();
    } else {
        system.permitted = [] { return false; };
    }
    ScreenAreaCapture::Host host{
        .requireSignIn = [this] { return launcher_.state().requireSignIn(); },
        .hidePanel = [this] { launcher_.controller().hide(); },
        .deliver =
            [this](Bytes png) {
                deliverScreenArea(launcher_.state(), launcher_.controller(), std::move(png), options_.clock.wallNow());
            },
        .openMarkup =
            [this](const Bytes& png, std::function<void(Bytes)> deliver) {
                openMarkupWindow(png, MarkupWindowOptions{.windows = &MarkupWindows::shared(),
                                                          .pasteboard = &clipboard_.pasteboard(),
                                                          .loop = &options_.loop,
                                                          .deliver = std::move(deliver)});
            },
        // The alert opens without waiting; the operation ends with it.
        .alert =
            [this](ScreenAreaCapture::Alert alert, std::function<void()> dismissed) {
                if (options_.showAlert) options_.showAlert(alert.message, alert.informative);
                dismissed();
            }};
    capture_ = std::make_unique<ScreenAreaCapture>(options_.loop, std::move(system), std::move(host));
    return *capture_;
}

void LauncherToolsModule::captureArea() { capture().begin(false); }

void LauncherToolsModule::captureAreaMarkup() { capture().begin(true); }

// ---- Key activity and typing, shared by the triggers and the snippets ----

void LauncherToolsModule::connectDesktop() {
    if (desktop_) {
        desktopConnected();
        return;
    }
    if (connecting_) return;
    connecting_ = true;
    if (!options_.desktop) {
        desktop_ = std::make_shared<LauncherToolsDesktop>();
        desktop_->unavailable = "Text snippets are not available here.";
        desktopConnected();
        return;
    }
    auto connect = options_.desktop;
    tasks_.spawn([](LauncherToolsModule* self, std::function<LauncherToolsDesktop()> connect) -> Task<void> {
        auto desktop = co_await offload([connect] { return std::make_shared<LauncherToolsDesktop>(connect()); });
        co_await checkCancelled();  // the shell is going away: the shortcuts it would reach may be gone already
        self->desktop_ = std::move(desktop);  // the scope ends this task before the shell goes
        self->desktopConnected();
    }(this, std::move(connect)));
}

void LauncherToolsModule::desktopConnected() {
    if (wantTriggers_ && !triggers_) {
        GlobalShortcuts& shortcuts = shortcuts_.shortcuts();
        shortcuts.makeName(CaptureTriggers::areaShortcut, CaptureTriggers::areaDefault);
        shortcuts.makeName(CaptureTriggers::markupShortcut, CaptureTriggers::markupDefault);
        // The shortcuts' key-downs come through captureArea and captureAreaMarkup; the double taps come here.
        triggers_ = std::make_unique<CaptureTriggerService>(
            options_.defaults, shortcuts, desktop_->keys.get(),
            [this](CaptureOperation operation) { capture().begin(operation == CaptureOperation::markup); });
        triggers_->install();
    }
    if (wantSnippets_ && !snippets_) {
        snippets_ = std::make_unique<SnippetService>(
            SnippetService::Options{.loop = options_.loop,
                                    .clock = options_.clock,
                                    .defaults = options_.defaults,
                                    .connect =
                                        [desktop = desktop_] {
                                            return SnippetDesktop{desktop->keys.get(), desktop->typing.get(),
                                                                  desktop->unavailable, desktop->fields.get()};
                                        },
                                    .ownWindowActive = [] { return QGuiApplication::focusWindow() != nullptr; }});
        auto follow = [this] {
            const bool signedIn = account_.accountSignedIn();
            if (signedIn == snippets_->accessGranted()) return;
            snippets_->setAccessGranted(signedIn);
            if (signedIn) {
                snippets_->start();
            } else {
                snippets_->stop();
            }
        };
        snippetsAccount_ = account_.views().observe(follow);
        snippets_->setAccessGranted(account_.accountSignedIn());
        snippets_->start();
    }
}

void LauncherToolsModule::loadCaptureTriggers() {
    wantTriggers_ = true;
    connectDesktop();
}

void LauncherToolsModule::startSnippets() {
    wantSnippets_ = true;
    connectDesktop();
}

}  // namespace orvan

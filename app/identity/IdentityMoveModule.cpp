/*
 * Connects the follow-up to the app's real windows, configuration and file system. A pass enters
 * at `run()` and goes to `followUp_`, which calls back into this module for the switch, the older
 * copies and the permissions. An answer in the copies panel goes through `copies_`, which then
 * starts the next pass. `presentCopies` owns the single copies window, and quitting or winding
 * down takes it away without an answer. `carryOver` needs no module and comes before one is run.
 */
#include "app/identity/IdentityMoveModule.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QObject>

#include <chrono>
#include <utility>

#include "app/identity/OldCopiesView.h"
#include "app/launch/AppActivation.h"
#include "app/permissions/PermissionsWindowModel.h"
#include "app/permissions/PermissionsWindowView.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "core/service/InjectedTime.h"
#include "launcher/foundation/IdentityMove.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "os/bundle/Bundle.h"
#include "os/defaults/UserDefaults.h"
#include "os/loginitem/LoginItemService.h"
#include "os/permissions/Permissions.h"
#include "ui/qt/HostWindow.h"

namespace orvan {

namespace {

// The older copies panel ends only through its buttons: the window manager's close is refused.
class CopiesWindow final : public ui::HostWindow {
public:
    using ui::HostWindow::HostWindow;

    // Lets the window close (the app quits, or the panel was answered).
    void allowClose() { dismissed_ = true; }
    // The flag has to be set first: `close()` sends the close event straight away, and
    // `closeEvent` would still refuse it.
    void dismiss() {
        allowClose();
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (dismissed_) {
            event->accept();
        } else {
            // An ignored event keeps the window open and makes `close()` return false.
            event->ignore();
        }
    }

private:
    bool dismissed_ = false;
};

}  // namespace

IdentityMoveModule::Placement IdentityMoveModule::Placement::current() {
    const Bundle& bundle = Bundle::main();
    return {OrvanEnvironment::current(), bundle.bundlePath(), IdentityMove::applicationFolders(),
            static_cast<std::uint32_t>(::getuid())};
}

bool IdentityMoveModule::Placement::installed() const { return IdentityMove::isInstalled(bundle, applicationFolders); }

// The members refer to one another through callbacks that capture `this`. `copies_` is built
// before `followUp_` yet holds a callback into it, so none of these callbacks may fire until
// construction is complete.
IdentityMoveModule::IdentityMoveModule(ShortcutsModule& shortcuts, Options options)
    : shortcuts_(shortcuts),
      options_(std::move(options)),
      context_(std::make_unique<QObject>()),
      permissions_(std::make_unique<PermissionsWindow>(
          options_.defaults,
          [this] {
              // Built when the window asks for its model, so `moved` reflects the defaults at that
              // moment and not at the module's construction.
              return std::make_unique<PermissionsWindowModel>(
                  PermissionsWindowModel::Options{*options_.probe, *options_.loginItem, shortcuts_.settingsLinks(),
                                                  options_.clock, options_.loop, options_.appIsActive,
                                                  options_.switcherWantsPreviews},
                  IdentityMove::moved(options_.defaults));
          })),
      copies_(options_.defaults, options_.clock, options_.loop,
              OlderCopiesPanel::Platform{
                  .askRunningToQuit = options_.askRunningToQuit,
                  .moveToTrash = options_.moveToTrash,
                  .present = [this](auto copies) { presentCopies(std::move(copies)); },
              },
              [this] { followUp_.run(); }),
      followUp_(IdentityMoveFollowUp::Options{
          .defaults = options_.defaults,
          .loginItem = *options_.loginItem,
          .mainLoop = options_.loop,
          .build = options_.placement.build,
          .installed = options_.placement.installed(),
          .launchAtLogin = [this] { return launchAtLogin(); },
          .setLaunchAtLogin = [this](bool on) { setLaunchAtLogin(on); },
          .findOlderCopies = [this] { return findOlderCopies(); },
          .openOlderCopiesPanel = [this](std::vector<std::filesystem::path> found) { copies_.open(std::move(found)); },
          .olderCopiesPanelShown = [this] { return copies_.isShown(); },
          .permissionsWindowShown = [this] { return permissions_->isShown(); },
          .showPermissionsWindow = [this] { permissions_->show(); },
          .allPermissionsGranted = [this] { return allPermissionsGranted(); },
      }) {
    // A quit closes every window first: windows closed because the app quits are no answer.
    onAppQuitting(context_.get(), [this] { setTerminating(); });
}

IdentityMoveModule::~IdentityMoveModule() { windDown(); }

// May be called before the destructor calls it again: the context is then already empty and the
// window pointer null, and deleting null does nothing. Deleting the window directly sends no close
// event, so `CopiesWindow` cannot refuse.
void IdentityMoveModule::windDown() {
    context_.reset();
    permissions_->setTerminating();
    delete std::exchange(copiesWindow_, nullptr);
}

void IdentityMoveModule::carryOver(const Placement& placement, UserDefaults& into, Clock& clock) {
    std::optional<IdentityMove::Settings> previous;
    IdentityMove::Settings former = UserDefaults::suite(IdentityMove::previousBundleID)->dictionaryRepresentation();
    // An empty suite is handed on as no previous settings at all, not as an empty set of them.
    if (!former.empty()) previous = std::move(former);
    IdentityMoveFollowUp::carryOver(placement.build, Bundle::main().infoValue(Bundle::kIdentifierKey),
                                    placement.installed(), into, previous, clock.wallNow());
}

void IdentityMoveModule::run() { followUp_.run(); }

void IdentityMoveModule::setTerminating() {
    permissions_->setTerminating();
    // The app closes its windows as it quits: the panel goes without an answer, its step stays owed.
    if (copiesWindow_ != nullptr) static_cast<CopiesWindow*>(copiesWindow_)->allowClose();
}

QWidget* IdentityMoveModule::permissionsWindow() const { return permissions_->window(); }

// Loads the configuration on each call, so a change made elsewhere in the app is seen.
bool IdentityMoveModule::launchAtLogin() const {
    return ConfigStore(options_.defaults, wallNowOn(options_.clock)).load().launchAtLogin;
}

// Loads, changes one field and saves, so that the other settings are written back as they were.
void IdentityMoveModule::setLaunchAtLogin(bool on) {
    const ConfigStore store(options_.defaults, wallNowOn(options_.clock));
    AppConfig config = store.load();
    config.launchAtLogin = on;
    store.save(config);
}

// The app's own bundle is passed along so that it is never offered for removal, and the user so
// that other people's copies are left out.
std::vector<std::filesystem::path> IdentityMoveModule::findOlderCopies() const {
    return IdentityMoveFollowUp::removableCopies(
        IdentityMoveFollowUp::candidateCopies(options_.placement.applicationFolders), options_.placement.bundle,
        options_.placement.user);
}

// The shared pointers are copied into locals, and from there into the offloaded read, so the probe
// and the login item live until it ends. The previews setting is asked before the suspension, on
// the caller's thread. After the `co_await` only locals are used, so resuming does not depend on
// the module.
Task<bool> IdentityMoveModule::allPermissionsGranted() {
    std::shared_ptr<PermissionsProbe> probe = options_.probe;
    std::shared_ptr<LoginItemService> loginItem = options_.loginItem;
    const bool previews = options_.switcherWantsPreviews();
    // The probe asks the sound server and the display: not on the main thread.
    const PermissionStates states =
        co_await offload([probe, loginItem] { return PermissionStates::read(*probe, *loginItem); });
    co_return states.workComplete(previews) && states.recordingComplete();
}

// With a list, replaces any open window by a new one; with nullopt, only closes it.
void IdentityMoveModule::presentCopies(std::optional<std::vector<std::filesystem::path>> copies) {
    if (copiesWindow_ != nullptr) {
        static_cast<CopiesWindow*>(copiesWindow_)->dismiss();
        // Not deleted at once: the call can come from a click on a button in this very window,
        // whose handler is still running inside the view.
        copiesWindow_->deleteLater();
        copiesWindow_ = nullptr;
    }
    if (!copies) return;
    // The callback keeps its own copy of the list, as the parameter is gone by the time a button
    // is pressed. It also captures `this`, so the window must not outlive the module, which
    // `windDown` sees to.
    auto* view = new OldCopiesView(*copies, [this, found = *copies](bool remove) { copies_.answer(found, remove); });
    auto* window = new CopiesWindow(view, QString());
    // The customize hint drops the default title bar buttons, so the bar shows a title but no
    // close button to press in vain.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    copiesWindow_ = window;
    window->present();
}

}  // namespace orvan

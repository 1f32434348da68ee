#include "app/identity/IdentityMoveShell.h"

#include <unistd.h>

#include <QCloseEvent>

#include <chrono>
#include <utility>

#include "app/identity/OldCopiesView.h"
#include "app/permissions/PermissionsWindowModel.h"
#include "app/permissions/PermissionsWindowView.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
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
    void dismiss() {
        allowClose();
        close();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (dismissed_) {
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    bool dismissed_ = false;
};

}  // namespace

IdentityMoveShell::Placement IdentityMoveShell::Placement::current() {
    const Bundle& bundle = Bundle::main();
    return {OrvanEnvironment::current(), bundle.bundlePath(), IdentityMove::applicationFolders(),
            static_cast<std::uint32_t>(::getuid())};
}

bool IdentityMoveShell::Placement::installed() const { return IdentityMove::isInstalled(bundle, applicationFolders); }

IdentityMoveShell::IdentityMoveShell(Placement placement, Environment environment)
    : placement_(std::move(placement)),
      environment_(std::move(environment)),
      permissions_(std::make_unique<PermissionsWindow>(
          environment_.defaults,
          [this] {
              return std::make_unique<PermissionsWindowModel>(
                  PermissionsWindowModel::Environment{*environment_.probe, *environment_.loginItem, environment_.links,
                                                      environment_.clock, environment_.loop, environment_.appIsActive,
                                                      environment_.switcherWantsPreviews},
                  IdentityMove::moved(environment_.defaults));
          })),
      copies_(environment_.defaults, environment_.clock, environment_.loop,
              OlderCopiesPanel::Platform{
                  .askRunningToQuit = environment_.askRunningToQuit,
                  .moveToTrash = environment_.moveToTrash,
                  .present = [this](auto copies) { presentCopies(std::move(copies)); },
              },
              [this] { followUp_.run(); }),
      followUp_(IdentityMoveFollowUp::Environment{
          .defaults = environment_.defaults,
          .loginItem = *environment_.loginItem,
          .mainLoop = environment_.loop,
          .build = placement_.build,
          .installed = placement_.installed(),
          .launchAtLogin = [this] { return launchAtLogin(); },
          .setLaunchAtLogin = [this](bool on) { setLaunchAtLogin(on); },
          .findOlderCopies = [this] { return findOlderCopies(); },
          .openOlderCopiesPanel = [this](std::vector<std::filesystem::path> found) { copies_.open(std::move(found)); },
          .olderCopiesPanelShown = [this] { return copies_.isShown(); },
          .permissionsWindowShown = [this] { return permissions_->isShown(); },
          .showPermissionsWindow = [this] { permissions_->show(); },
          .allPermissionsGranted = [this] { return allPermissionsGranted(); },
      }) {}

IdentityMoveShell::~IdentityMoveShell() {
    permissions_->setTerminating();
    delete copiesWindow_;
}

void IdentityMoveShell::carryOver(const Placement& placement, UserDefaults& into, Clock& clock) {
    std::optional<IdentityMove::Settings> previous;
    IdentityMove::Settings former = UserDefaults::suite(IdentityMove::previousBundleID)->dictionaryRepresentation();
    if (!former.empty()) previous = std::move(former);
    IdentityMoveFollowUp::carryOver(placement.build, Bundle::main().infoValue(Bundle::kIdentifierKey),
                                    placement.installed(), into, previous, clock.wallNow());
}

void IdentityMoveShell::run() { followUp_.run(); }

void IdentityMoveShell::setTerminating() {
    permissions_->setTerminating();
    // The app closes its windows as it quits: the panel goes without an answer, its step stays owed.
    if (copiesWindow_ != nullptr) static_cast<CopiesWindow*>(copiesWindow_)->allowClose();
}

QWidget* IdentityMoveShell::permissionsWindow() const { return permissions_->window(); }

bool IdentityMoveShell::launchAtLogin() const { return ConfigStore(environment_.defaults).load().launchAtLogin; }

void IdentityMoveShell::setLaunchAtLogin(bool on) {
    const ConfigStore store(environment_.defaults);
    AppConfig config = store.load();
    config.launchAtLogin = on;
    store.save(config);
}

std::vector<std::filesystem::path> IdentityMoveShell::findOlderCopies() const {
    return IdentityMoveFollowUp::removableCopies(IdentityMoveFollowUp::candidateCopies(placement_.applicationFolders),
                                                 placement_.bundle, placement_.user);
}

Task<bool> IdentityMoveShell::allPermissionsGranted() {
    std::shared_ptr<PermissionsProbe> probe = environment_.probe;
    std::shared_ptr<LoginItemService> loginItem = environment_.loginItem;
    const bool previews = environment_.switcherWantsPreviews();
    // The probe asks the sound server and the display: not on the main thread.
    const PermissionStates states =
        co_await offload([probe, loginItem] { return PermissionStates::read(*probe, *loginItem); });
    co_return states.workComplete(previews) && states.recordingComplete();
}

void IdentityMoveShell::presentCopies(std::optional<std::vector<std::filesystem::path>> copies) {
    if (copiesWindow_ != nullptr) {
        static_cast<CopiesWindow*>(copiesWindow_)->dismiss();
        copiesWindow_->deleteLater();
        copiesWindow_ = nullptr;
    }
    if (!copies) return;
    auto* view = new OldCopiesView(*copies, [this, found = *copies](bool remove) { copies_.answer(found, remove); });
    auto* window = new CopiesWindow(view, QString());
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    copiesWindow_ = window;
    window->present();
}

}  // namespace orvan

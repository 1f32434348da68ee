/*
 * Connects the monitors and the sleep and wake handlers to the app's other modules. The nested
 * adapter turns each call on the AccountConnections interface into a call on the account, folder
 * work or clipboard module, and holds nothing but references to the three. Sleep and wake reach
 * the handlers first and the window switcher after them.
 */
#include "app/monitors/MonitorsModule.h"

#include "app/account/AccountModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/folderwork/FolderWorkModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/switcher/WindowSwitcherModule.h"
#include "launcher/clipboard/CloudClipboard.h"

namespace orvan {

// The account's connections as the monitors and the sleep and wake handlers restart them, with folder work and
// the cloud clipboard that follow the account.
struct MonitorsModule::Connections final : AccountConnections {
    // Plain references: the three modules must outlive this adapter, and so the MonitorsModule
    // that owns it.
    AccountModule& account;
    FolderWorkModule& folderWork;
    ClipboardModule& clipboard;

    Connections(AccountModule& a, FolderWorkModule& f, ClipboardModule& c) : account(a), folderWork(f), clipboard(c) {}

    bool accountSignedIn() const override { return account.accountSignedIn(); }
    void setGatewaySleeping(bool sleeping) override { account.setGatewaySleeping(sleeping); }
    void setAccountSleeping(bool sleeping) override { account.setAccountSleeping(sleeping); }
    void stopPersonStream() override { account.stopPersonStream(); }
    void startPersonStream() override { account.startPersonStream(); }
    void connectAccountEvents() override { account.connectAccountEvents(); }
    void wakeFolderWork() override { folderWork.wake(); }
    Task<void> refreshActivity() override { return account.activity()->refresh(); }
    bool cloudClipboardEnabled() const override { return clipboard.cloud().enabled(); }
    void refreshCloudClipboard() override { clipboard.refresh(); }
    void sendPendingClipboard() override { clipboard.cloud().sendPending(); }
    void prepareGatewayForQuit() override { account.prepareGatewayForQuit(); }
};

// connections_ is declared before monitors_ and handlers_ because both are given *connections_,
// and handlers_ also takes monitors_. Reordering the members would hand out references to objects
// not yet built, and would change the reverse order of destruction.
MonitorsModule::MonitorsModule(AccountModule& account, FolderWorkModule& folderWork, ClipboardModule& clipboard,
                               LauncherModule& launcher, WindowSwitcherModule& switcher, Options options)
    : switcher_(switcher),
      connections_(std::make_unique<Connections>(account, folderWork, clipboard)),
      monitors_(options.loop, options.networkPath, options.freeSpace, std::move(options.home), launcher, *connections_),
      handlers_(options.loop, monitors_, launcher, *connections_) {}

// Defaulted here, where Connections is a complete type, because the unique_ptr member needs that
// to delete it.
MonitorsModule::~MonitorsModule() = default;

void MonitorsModule::handleSleep() {
    handlers_.handleSleep();
    switcher_.willSleep();
}

void MonitorsModule::handleWake() {
    handlers_.handleWake();
    switcher_.didWake();
}

// The handlers were built over monitors_, so they stop first.
void MonitorsModule::windDown() {
    handlers_.stop();
    monitors_.stop();
}

}  // namespace orvan

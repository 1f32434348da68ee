#include "app/scripts/ScriptsModule.h"

#include "app/account/AccountModule.h"
#include "app/activation/ActivationModule.h"
#include "app/launch/LaunchServices.h"
#include "app/launcher/LauncherModule.h"
#include "app/links/LinksModule.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ShortcutsActions.h"

namespace orvan {

namespace {

struct AppSide final : ShortcutsApp {
    AppSide(AccountModule& a, ActivationModule& act, LauncherModule& l, LauncherChat& c, LinksModule& k, ServiceGaps& g)
        : account(a), activation(act), launcher(l), chat(c), links(k), gaps(g) {}

    bool signedIn() const override { return account.accountSignedIn(); }
    // The account's Mac actions: what the launcher lists while signed in.
    std::vector<Action> launcherActions() const override { return account.actions().launcherActions(); }
    void activate() override { activation.activateApp(); }
    void askInNewChat(const std::string& draft) override {
        links.links().ensureSameAccount("orvan://chat/new", std::nullopt);
        chat.setChatDraft(draft);
    }
    void showPanel() override { launcher.show(); }
    std::optional<std::string> pasteboardText() override { return launcher.clipboardText(); }
    void setSelectedText(const std::string& text) override { selected = text; }
    void run(const Action&) override { gaps.name("launcher state"); }
    std::vector<ClipboardEntry> clipboardRecords() const override {
        gaps.name("clipboard history");
        return {};
    }

    AccountModule& account;
    ActivationModule& activation;
    LauncherModule& launcher;
    LauncherChat& chat;
    LinksModule& links;
    ServiceGaps& gaps;
    std::optional<std::string> selected;
};

}  // namespace

struct ScriptsModule::Impl {
    Impl(AccountModule& a, ActivationModule& act, LauncherModule& l, LauncherChat& c, LinksModule& k,
         ShortcutsRecordings& recordings, ServiceGaps& g)
        : app(a, act, l, c, k, g), actions(app, recordings) {}
    AppSide app;
    ShortcutsActions actions;
    std::shared_ptr<void> served;
};

ScriptsModule::ScriptsModule(AccountModule& account, ActivationModule& activation, LauncherModule& launcher,
                             LauncherChat& chat, LinksModule& links, ShortcutsRecordings& recordings, Options options)
    : impl_(std::make_unique<Impl>(account, activation, launcher, chat, links, recordings, options.gaps)) {
    if (options.serve) impl_->served = options.serve(impl_->actions);
}

ScriptsModule::~ScriptsModule() { windDown(); }

void ScriptsModule::windDown() { impl_->served.reset(); }

ShortcutsActions& ScriptsModule::actions() { return impl_->actions; }

}  // namespace orvan

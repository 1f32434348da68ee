/*
 * Adapts the running app's modules to the interface that the Shortcuts actions call, and holds the
 * handle that keeps those actions served. A call on the actions reaches AppSide, which forwards it
 * to the account, activation, clipboard, launcher, chat or links object. Construction builds the
 * adapter, then the actions over it, and then hands the actions to the optional serve function.
 * Winding down drops the handle, while the actions stay usable in-process until the module is
 * destroyed.
 */
#include "app/scripts/ScriptsModule.h"

#include "app/account/AccountModule.h"
#include "app/activation/ActivationModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/launch/LaunchServices.h"
#include "app/launcher/LauncherModule.h"
#include "app/links/LinksModule.h"
#include "launcher/actions/ShortcutsActions.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/panel/AppState.h"

namespace orvan {

namespace {

struct AppSide final : ShortcutsApp {
    AppSide(AccountModule& a, ActivationModule& act, ClipboardModule& clip, LauncherModule& l, LauncherChat& c,
            LinksModule& k)
        : account(a), activation(act), clipboard(clip), launcher(l), chat(c), links(k) {}

    bool signedIn() const override { return account.accountSignedIn(); }
    // The launcher's action list: the account's actions (or the catalogue) with the configuration's overrides.
    std::vector<Action> launcherActions() const override { return launcher.state().library(); }
    void activate() override { activation.activateApp(); }
    // The link check comes before the draft is stored: if it throws, the chat's draft stays as it
    // was.
    void askInNewChat(const std::string& draft) override {
        links.links().ensureSameAccount("orvan://chat/new", std::nullopt);
        chat.setChatDraft(draft);
    }
    void showPanel() override { launcher.show(); }
    std::optional<std::string> pasteboardText() override { return launcher.clipboardText(); }
    void setSelectedText(const std::string& text) override { launcher.state().takeSelectedText(text); }
    // Runs in the panel, on the snapshot the showing took (with the script's text as its selection).
    void run(const Action& action) override { launcher.state().run(action); }
    std::vector<ClipboardEntry> clipboardRecords() const override {
        std::vector<ClipboardEntry> entries;
        // A disabled history gives scripts the same answer as an empty one, whatever records()
        // would return.
        if (!clipboard.history().enabled()) return entries;
        for (const ClipboardRecord& record : clipboard.history().records()) {
            // The flag is true for text records alone; the text field is copied for the other
            // kinds as well.
            entries.push_back({record.kind == ClipboardRecord::Kind::text, record.text});
        }
        return entries;
    }

    AccountModule& account;
    ActivationModule& activation;
    ClipboardModule& clipboard;
    LauncherModule& launcher;
    LauncherChat& chat;
    LinksModule& links;
};

}  // namespace

struct ScriptsModule::Impl {
    Impl(AccountModule& a, ActivationModule& act, ClipboardModule& clip, LauncherModule& l, LauncherChat& c,
         LinksModule& k, ShortcutsRecordings& recordings)
        : app(a, act, clip, l, c, k), actions(app, recordings) {}
    // The order of these members matters: actions is built from app, and destruction runs
    // backwards, so the handle goes first, then the actions, then the adapter they call.
    AppSide app;
    ShortcutsActions actions;
    std::shared_ptr<void> served;
};

ScriptsModule::ScriptsModule(AccountModule& account, ActivationModule& activation, ClipboardModule& clipboard,
                             LauncherModule& launcher, LauncherChat& chat, LinksModule& links,
                             ShortcutsRecordings& recordings, Options options)
    : impl_(std::make_unique<Impl>(account, activation, clipboard, launcher, chat, links, recordings)) {
    if (options.serve) impl_->served = options.serve(impl_->actions);
}

ScriptsModule::~ScriptsModule() { windDown(); }

// Calling this again is harmless, as the destructor does after an earlier wind-down: resetting an
// empty pointer does nothing.
void ScriptsModule::windDown() { impl_->served.reset(); }

ShortcutsActions& ScriptsModule::actions() { return impl_->actions; }

}  // namespace orvan

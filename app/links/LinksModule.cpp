#include "app/links/LinksModule.h"

#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "app/activation/ActivationModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/settings/SettingsModule.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/PanelController.h"

namespace orvan {

// The launcher's chat while none is plugged in: each call names it once; files are not taken (the shared item
// stays) and the link router hears so.
struct LinksModule::Unplugged final : LauncherChat {
    ServiceGaps& gaps;
    explicit Unplugged(ServiceGaps& g) : gaps(g) {}
    void openChat(const std::string&) override { gaps.name("launcher chat"); }
    void newChat() override { gaps.name("launcher chat"); }
    std::optional<std::string> unsentChat() const override { return std::nullopt; }
    void keepChat() override {}
    std::string chatDraft() const override { return {}; }
    std::size_t chatFileCount() const override { return 0; }
    void setChatDraft(const std::string&) override { gaps.name("launcher chat"); }
    void attachCurrentSelection() override { gaps.name("launcher chat"); }
    void addChatFiles(std::vector<std::filesystem::path>, std::function<void(bool)> done) override {
        gaps.name("launcher chat");
        if (done) done(false);
    }
    void showChatNotice(const std::string&) override { gaps.name("launcher chat"); }
};

LinksModule::LinksModule(AccountModule& account, ActivationModule& activation, DiscoverModule& discover,
                         LauncherModule& launcher, SettingsModule& settings, LinkRecordings& recordings,
                         WindowsModule& windows, Options options)
    : account_(account),
      activation_(activation),
      launcher_(launcher),
      settings_(settings),
      recordings_(recordings),
      windows_(windows),
      unplugged_(std::make_unique<Unplugged>(options.gaps)),
      chat_(*unplugged_),
      shared_(std::move(options.appGroup), options.paths, [&clock = options.clock] { return clock.wallNow(); },
              SharedItemsFolder::statxBirthTime, {.mainLoop = &options.loop}),
      // The web sign-in's callbacks ("orvan://auth/...") go to the sign-in waiting for them.
      links_(*this, shared_, [&account](const std::string& link) { account.deliverSignIn(link); }),
      loop_(options.loop) {
    // The link put aside is routed once the launcher counts as signed in: the account signs in first (its saved
    // session read at start), and the launcher then shows its own first tab, which a link routed earlier lost to.
    signedIn_ = launcher.state().observeSignedIn([this] {
        if (signedIn()) links_.routePendingLink();
    });
    // Shares that wait for the launcher's chat wait for the next sign-in once the account signs out.
    accountSignedOut_ = account.account()->observe([this] {
        if (!account_.signedIn()) links_.accountSignedOut();
    });
    // Shares that waited for the launcher's chat open their own once it hid (a new showing).
    panelHidden_ = launcher.state().observePanelHidden([this] {
        if (waitingShares_) loop_.cancel(*waitingShares_);
        waitingShares_ = loop_.postAfter(waitingSharesDelay, [this] {
            waitingShares_.reset();
            links_.launcherHidden();
        });
    });
    windowsPlug_ = windows.links().plug(*this);
    discoverPlug_ = discover.links().plug(*this);
}

LinksModule::~LinksModule() { windDown(); }

void LinksModule::windDown() {
    signedIn_.reset();
    accountSignedOut_.reset();
    panelHidden_.reset();
    if (waitingShares_) loop_.cancel(*std::exchange(waitingShares_, std::nullopt));
}

std::optional<std::uint64_t> LinksModule::launcherShowing() const { return launcher_.controller().showing(); }

bool LinksModule::signedIn() const { return account_.signedIn() && launcher_.state().signedIn(); }
std::optional<std::string> LinksModule::platformUserId() const { return account_.platformUserId(); }
std::optional<std::string> LinksModule::accountChangedText() const { return account_.accountChangedText(); }
void LinksModule::activateWith(const std::function<void()>& route) { activation_.activateWhat(route); }
void LinksModule::showPanel() { launcher_.show(); }
void LinksModule::showLauncherMessage(const std::string& text) { launcher_.showLauncherMessage(text); }
void LinksModule::openTool(std::string_view tool) { launcher_.openTool(tool); }
void LinksModule::openClipboardHistory() { launcher_.openClipboardHistory(); }
void LinksModule::openFilesTab() { launcher_.openFilesTab(); }
bool LinksModule::shareIntegrationEnabled() const { return settings_.shareIntegrationEnabled(); }
std::vector<LinksModule::Action> LinksModule::actions() const { return launcher_.actions(); }
std::optional<std::string> LinksModule::clipboardText() { return launcher_.clipboardText(); }
void LinksModule::selectAction(const std::string& id, const std::optional<std::string>& selectedText) {
    launcher_.selectAction(id, selectedText);
}
bool LinksModule::isSettingsPane(std::string_view id) const { return settings_.isSettingsPane(id); }
void LinksModule::showSettings(const std::optional<std::string>& pane) { settings_.showSettings(pane); }
std::optional<std::string> LinksModule::localRecording(const std::string& id) const {
    return recordings_.localRecording(id);
}
void LinksModule::openRecording(const std::string& id) { recordings_.openRecording(id); }
void LinksModule::openRecordingsHome() { windows_.windows().openRecordingsHome(); }
void LinksModule::openCanvas(const std::string& id) { windows_.windows().openCanvas(id); }
void LinksModule::openCanvasHome() { windows_.windows().openCanvasHome(); }

}  // namespace orvan

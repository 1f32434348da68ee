#pragma once

// The app's own links ("orvan://..."), handed to the app by other programs, a later start, the chats and the
// scripts: the link router over the places they open (the launcher panel and its tabs, the launcher's chat,
// the settings, the recordings, the main windows' pages) and the shared-items folder. A link that arrives while
// nobody is signed in is kept until the account signs in. The launcher's chat plugs itself in when it is made.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/discover/DiscoverModule.h"
#include "app/launch/LaunchServices.h"
#include "app/launch/ServiceGaps.h"
#include "app/launch/Socket.h"
#include "app/links/AppLinks.h"
#include "app/links/SharedItemsFolder.h"
#include "app/windows/WindowsModule.h"
#include "base/Observable.h"
#include "base/async/Clock.h"

namespace orvan {

class AccountModule;
class ActivationModule;
class AppPaths;
class Clock;
class LauncherModule;
class RunLoop;
class SettingsModule;
class WindowsModule;

class LinksModule final : public LinkDestinations, public WindowLinks, public DiscoverLinks {
public:
    struct Options {
        ServiceGaps& gaps;
        Clock& clock;
        RunLoop& loop;
        AppPaths& paths;
        std::optional<std::string> appGroup;  // the shared-items folder's group
    };

    // Links open with the account's state (and its web sign-in's callbacks go to it), bring the app to the
    // front, and open the launcher, the settings, the recordings and the main windows' pages; the pages of the
    // windows and of Discover open app links through them.
    LinksModule(AccountModule& account, ActivationModule& activation, DiscoverModule& discover,
                LauncherModule& launcher, SettingsModule& settings, LinkRecordings& recordings, WindowsModule& windows,
                Options options);
    ~LinksModule() override;
    LinksModule(const LinksModule&) = delete;
    LinksModule& operator=(const LinksModule&) = delete;

    AppLinks& links() { return links_; }
    // WindowLinks, DiscoverLinks: a page's link, routed as one from outside for whichever account is signed in.
    void openAppLink(const std::string& link) override { links_.ensureSameAccount(link, std::nullopt); }
    void open(const std::vector<std::string>& links) { links_.open(links); }
    // Where the launcher's chat plugs in; while none is, its links name it in the log.
    Socket<LauncherChat>& chat() { return chat_; }

    // LinkDestinations
    bool signedIn() const override;
    std::optional<std::string> platformUserId() const override;
    std::optional<std::string> accountChangedText() const override;
    void activateWith(const std::function<void()>& route) override;
    void showPanel() override;
    void showLauncherMessage(const std::string& text) override;
    void openTool(std::string_view tool) override;
    void openClipboardHistory() override;
    void openFilesTab() override;
    void openChat(const std::string& sessionId) override { chat_->openChat(sessionId); }
    void newChat() override { chat_->newChat(); }
    std::optional<std::uint64_t> launcherShowing() const override;
    std::optional<std::string> unsentChat() const override { return chat_->unsentChat(); }
    void keepChat() override { chat_->keepChat(); }
    std::string chatDraft() const override { return chat_->chatDraft(); }
    std::size_t chatFileCount() const override { return chat_->chatFileCount(); }
    void setChatDraft(const std::string& text) override { chat_->setChatDraft(text); }
    void attachCurrentSelection() override { chat_->attachCurrentSelection(); }
    void addChatFiles(std::vector<std::filesystem::path> files, std::function<void(bool added)> done) override {
        chat_->addChatFiles(std::move(files), std::move(done));
    }
    void showChatNotice(const std::string& text) override { chat_->showChatNotice(text); }
    bool shareIntegrationEnabled() const override;
    std::vector<Action> actions() const override;
    std::optional<std::string> clipboardText() override;
    void selectAction(const std::string& id, const std::optional<std::string>& selectedText) override;
    bool isSettingsPane(std::string_view id) const override;
    void showSettings(const std::optional<std::string>& pane) override;
    std::optional<std::string> localRecording(const std::string& id) const override;
    void openRecording(const std::string& id) override;
    void openRecordingsHome() override;
    void openCanvas(const std::string& id) override;
    void openCanvasHome() override;

    // A link kept for after sign-in stays kept; no link is routed any more.
    void windDown();

    // How long after the launcher hid the shares that waited for its chat open their own: the focus has gone
    // back to the app the launcher was over by then, and does not take the new showing away.
    static constexpr std::chrono::milliseconds waitingSharesDelay{300};

private:
    struct Unplugged;

    AccountModule& account_;
    ActivationModule& activation_;
    LauncherModule& launcher_;
    SettingsModule& settings_;
    LinkRecordings& recordings_;
    WindowsModule& windows_;
    std::unique_ptr<Unplugged> unplugged_;
    Socket<LauncherChat> chat_;
    SharedItemsFolder shared_;
    AppLinks links_;
    RunLoop& loop_;
    Observable::Subscription signedIn_;
    Observable::Subscription accountSignedOut_;
    Observable::Subscription panelHidden_;
    std::optional<TimerId> waitingShares_;  // the timer of the shares' next chat
    // Last: the pages of the main windows and of Discover open links here until the module goes.
    Plug windowsPlug_;
    Plug discoverPlug_;
};

}  // namespace orvan

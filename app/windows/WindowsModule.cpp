#include "app/windows/WindowsModule.h"

#include "account/views/AccountViewDesktop.h"
#include "app/account/AccountModule.h"
#include "app/discover/DiscoverModule.h"
#include "app/launch/BuildTime.h"
#include "app/settings/SettingsModule.h"
#include "app/updates/UpdatesModule.h"
#include "app/windows/AppWindows.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

// The windows' chats while none are plugged in: draft chats, no chat view, each use named once.
struct WindowsModule::Unplugged final : WindowChats {
    ServiceGaps& gaps;
    explicit Unplugged(ServiceGaps& g) : gaps(g) {}
    std::unique_ptr<WindowChat> makeChat() override { return std::make_unique<DraftChat>(); }
    QWidget* makeView(WindowScene&, QWidget*) override { return nullptr; }
    void connect(WindowScene&) override {}
    void newChat(WindowScene& scene) override {
        scene.navigation().show(MainNavigation::Section::chat);
        gaps.name("chat window");
    }
    void openChat(WindowScene& scene, const std::string&) override { newChat(scene); }
    void shareWhenLoaded(WindowScene&) override { gaps.name("chat window"); }
    Task<void> reloadSessions() override {
        gaps.name("chat sessions");
        return finishedTask();
    }
};

// The sidebars hold their chat operations for good: these go on to the chats plugged in now.
struct WindowsModule::SidebarForward final : SidebarChats {
    Socket<WindowChats>& to;
    explicit SidebarForward(Socket<WindowChats>& s) : to(s) {}
    void newChat(WindowScene& scene) override { to->newChat(scene); }
    void openChat(WindowScene& scene, const std::string& id) override { to->openChat(scene, id); }
    void shareWhenLoaded(WindowScene& scene) override { to->shareWhenLoaded(scene); }
    Task<void> reloadSessions() override { return to->reloadSessions(); }
};

WindowsModule::WindowsModule(AccountModule& account, DiscoverModule& discover, SettingsModule& settings,
                             UpdatesModule& updates, Options options)
    : options_(std::move(options)),
      library_(options_.gaps),
      unplugged_(std::make_unique<Unplugged>(options_.gaps)),
      chats_(*unplugged_),
      sidebar_(std::make_unique<SidebarForward>(chats_)),
      handoff_(publisher_, [&account] { return account.platformUserId(); }) {
    windows_ = std::make_unique<AppWindows>(AppWindows::Options{
        .account = account.views(),
        .portal = AccountPortalLinks::of(account.provider()),
        .library = library_,
        .chats = *sidebar_,
        .offerHandoff = [this](const std::string& link) { handoff_.offer(link); },
        .withdrawHandoff = [this] { handoff_.withdraw(); },
        .showSettings = [&settings] { settings.showSettings(std::nullopt); },
        .showAccountSettings = [&settings] { settings.showSettings("account"); },
        .checkForUpdates = [&updates] { updates.controller().checkForUpdates(); },
        .canCheckForUpdates = [&updates] { return updates.controller().canCheckForUpdates(); },
        .updatesChanged = &updates.controller().changes(),
        .quit = [this] { quitAsked_.notify(); },
        .buildLine = currentBuildLine,
        .openURL = [open = options_.openURL](const URL& url) { open(url); },
        .makeChat = [this] { return chats_->makeChat(); },
        .section = [this](MainNavigation::Section section, WindowScene& scene, QWidget* parent) -> QWidget* {
            if (section != MainNavigation::Section::chat) return nullptr;
            return chats_->makeView(scene, parent);
        },
        .connectChat = [this](WindowScene& scene) { chats_->connect(scene); },
        .loop = &options_.loop,
        .defaults = &options_.defaults,
        .discover = &discover.sidebar()});
    signInAsked_ = account.signInAsked().observe([this] { windows_->bringDefaultForward(); });
}

WindowsModule::~WindowsModule() = default;

void WindowsModule::windDown() {
    signInAsked_.reset();
    if (!windows_) return;
    // As when the app quits: the roster is stored as it is, and the windows closing now do not change it.
    windows_->quit();
    windows_.reset();
}

void WindowsModule::startWatch() {
    if (options_.watchFrontApp) options_.watchFrontApp();
}

}  // namespace orvan

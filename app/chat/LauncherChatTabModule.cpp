#include "app/chat/LauncherChatTabModule.h"

#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/chat/ChatsModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/links/LinksModule.h"
#include "app/settings/SettingsModule.h"
#include "app/tools/LauncherToolsModule.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "base/async/Async.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ComposerTips.h"
#include "core/jobs/CopyTable.h"
#include "core/service/TimeSaved.h"
#include "launcher/chat/AppStateChatHost.h"
#include "launcher/chat/AppStateChatSignIn.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherChatModule.h"
#include "launcher/chat/LauncherChatPickup.h"
#include "launcher/chat/PickupImage.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "launcher/tools/FrontAppReaders.h"
#include "os/automation/AppAutomation.h"
#include "os/paths/AppPaths.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Browser.h"
#include "ui/qt/QtSpokenAnnouncer.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

// What the context offers read of the launcher's capture, the readers of the app in front and the clipboard
// history: answered at once from what they hold (the stored picture is read off the main thread).
class LauncherOfferSources final : public ContextOfferSources {
public:
    LauncherOfferSources(AppState& state, ClipboardHistoryModel* history,
                         std::function<std::optional<std::string>(std::int64_t)> windowTitle)
        : state_(state), history_(history), windowTitle_(std::move(windowTitle)) {}

    bool accessibilityTrusted() override { return state_.accessibilityTrusted(); }
    std::optional<std::string> selection(const std::optional<OfferApp>& app) override {
        return capturedSelection(state_.snapshot(), app);
    }
    std::optional<std::string> focusedWindowTitle(const OfferApp& app) override {
        if (!windowTitle_ || app.pid == 0) return std::nullopt;
        auto title = windowTitle_(app.pid);
        if (!title || title->empty()) return std::nullopt;
        return title;
    }
    std::optional<ClipboardRecord> newestClip() override {
        if (history_ == nullptr || history_->records().empty()) return std::nullopt;
        return history_->records().front();
    }
    // The archive's PNG of an image item; a text item or a file that cannot be read is no picture.
    Task<Bytes> imageData(ClipboardRecord record) override {
        if (history_ == nullptr) throw ContextOfferError("CONTEXT_UNAVAILABLE");
        return readImage(&history_->archive(), std::move(record));
    }

private:
    static Task<Bytes> readImage(ClipboardArchive* archive, ClipboardRecord record) {
        try {  // a catch of its own: a failed read becomes the offer's own error
            co_return co_await archive->imageData(std::move(record));
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception&) {
            throw ContextOfferError("CONTEXT_UNAVAILABLE");
        }
    }

    AppState& state_;
    ClipboardHistoryModel* history_;
    std::function<std::optional<std::string>(std::int64_t)> windowTitle_;
};

// The Clipboard tab's "chat about it": the launcher's chat tool opens with the item attached, and no chip of
// its own joins it.
class ClipboardToChat final : public ClipboardChatTarget {
public:
    ClipboardToChat(AppState& state, LauncherChatTabModel& tab, RunLoop& loop)
        : state_(state), tab_(tab), tasks_(loop) {}

    void openChat() override { state_.openTool("bexil-chat"); }
    void noteChosenElsewhere() override {
        if (tab_.services().pickup) tab_.services().pickup->markChoseElsewhere(*tab_.context());
    }
    void attachText(const std::string& text, const std::string& fileName) override {
        tab_.chat().attachSelection(text, fileName);
    }
    void attachPNG(Bytes png) override { tasks_.spawn(attach(&tab_.chat(), std::move(png))); }

private:
    // The picture as "Clipboard.png", read off the main loop.
    static Task<void> attach(ChatModel* chat, Bytes png) {
        std::optional<PickupImage> image = co_await offload(blockingExecutor(), [png = std::move(png)] {
            return loadImageAttachment(png, AppPaths::shared().temporary());
        });
        if (image) chat->appendFile(std::move(image->attachment));
    }

    AppState& state_;
    LauncherChatTabModel& tab_;
    TaskScope tasks_;  // last
};

}  // namespace

struct LauncherChatTabModule::Impl final : LauncherChatWindows {
    ChatsModule& chats;
    WindowsModule& windows;
    Options options;
    std::unique_ptr<AppAutomation> automation = makeSystemAppAutomation();
    LauncherOfferSources sources;
    ContextOffers offers;
    std::shared_ptr<LauncherChatPickup> pickup;
    std::unique_ptr<ChatModel> chat;
    AppStateChatHost host;
    // Streamed answers and copies are read aloud to a screen reader from the tab's newest view.
    ui::QtSpokenAnnouncer spoken{nullptr};
    // Beside a refusal that signing in cures, the tab offers it.
    AppStateChatSignIn signIn;
    std::unique_ptr<LauncherChatModule> module;
    LauncherModule::ScreenFactory screen;
    std::optional<ClipboardToChat> clipboardChat;
    std::vector<Plug> plugs;  // into the launcher, the clipboard, the chats and the links

    Impl(AccountModule& account, ChatsModule& c, ChatTurnsModule& turns, ClipboardModule& clipboard,
         SettingsModule& settings, LauncherModule& launcher, LauncherToolsModule& tools, WindowsModule& w, Options o)
        : chats(c),
          windows(w),
          options(std::move(o)),
          sources(launcher.state(), &clipboard.history(),
                  [&tools](std::int64_t pid) { return tools.readers().windowTitle(pid); }),
          offers(ContextOffers::Options{.main = &options.loop,
                                        .work = &blockingExecutor(),
                                        .clock = &options.clock,
                                        .automation = automation.get(),
                                        .sources = &sources,
                                        .defaults = &options.defaults,
                                        .locale = TimeSaved::Calendar::currentLocale(),
                                        .temporaryRoot = {}}),
          pickup(LauncherChatPickup::create(LauncherChatPickup::Options{.main = &options.loop,
                                                                        .work = &blockingExecutor(),
                                                                        .defaults = &options.defaults,
                                                                        .locale = TimeSaved::Calendar::currentLocale(),
                                                                        .loadImage = {}})),
          chat(c.makeLauncherModel()),
          host(launcher.state()),
          signIn(launcher.state(), [](const URL& page) { ui::openInBrowser(page); }) {
        module = std::make_unique<LauncherChatModule>(LauncherChatModule::Options{
            .tab = {.chat = *chat,
                    .sessions = c.sessions(),
                    .hub = turns.hub(),
                    .offers = offers,
                    .pickup = pickup,
                    .host = host,
                    .windows = this,
                    .keys = OrvanKeyMap::shared(),
                    .defaults = options.defaults,
                    .main = options.loop,
                    .clock = options.clock,
                    .locale = TimeSaved::Calendar::currentLocale(),
                    .pinned = {},
                    .share = {},
                    .userName = [&account]() -> std::optional<std::string> {
                        // The name the person goes by, else their address (none: "you").
                        const std::optional<CachedSession>& session = account.account()->session();
                        return session ? session->shownName() : std::nullopt;
                    },
                    .copy = [] { return CopyTable::sharedIfLoaded(); },
                    .announcer = &spoken},
            .state = launcher.state(),
            .madeFiles = &c.madeFiles(),
            .openAccount = [&settings] { settings.showSettings("account"); },
            .markdown = {},
            .signInAction = [this](const std::string& refusal, QWidget* parent) -> QWidget* {
                return new TeamSignInAction(signIn, PlatformError(refusal), parent);
            },
            .appearance = &settings.appearance()});
        screen = [this](QWidget* parent) -> QWidget* {
            QWidget* view = module->makeView(parent);
            spoken.setHost(view);
            return view;
        };
        clipboardChat.emplace(launcher.state(), module->tab(), options.loop);
    }

    // LauncherChatWindows: the default place's window takes the chat over.
    ChatModel& chatWindow() override {
        auto scene = windows.windows().registry().scene(std::nullopt);
        if (!scene) return *chat;  // no window can be made: the launcher keeps the chat
        return chats.model(*scene);
    }
    void showChat(ChatModel&) override { windows.windows().showChat(); }
};

LauncherChatTabModule::LauncherChatTabModule(AccountModule& account, ChatsModule& chats, ChatTurnsModule& turns,
                                             ClipboardModule& clipboard, SettingsModule& settings,
                                             LauncherModule& launcher, LauncherToolsModule& tools,
                                             WindowsModule& windows, LinksModule& links, Options options)
    : impl_(std::make_unique<Impl>(account, chats, turns, clipboard, settings, launcher, tools, windows,
                                   std::move(options))) {
    Impl& impl = *impl_;
    LauncherNeighbours& neighbours = launcher.state().neighbours();
    neighbours.chat = &impl.module->tab();
    impl.plugs.push_back(Plug([&neighbours] { neighbours.chat = nullptr; }));
    impl.plugs.push_back(launcher.chatScreen().plug(impl.screen));
    impl.plugs.push_back(clipboard.chat().plug(*impl.clipboardChat));
    impl.plugs.push_back(chats.plugContextOffers(impl.offers));
    impl.plugs.push_back(links.chat().plug(*this));
}

LauncherChatTabModule::~LauncherChatTabModule() {
    // Unplugged the other way round, before the tab goes.
    while (!impl_->plugs.empty()) impl_->plugs.pop_back();
}

LauncherChatTab& LauncherChatTabModule::tab() { return impl_->module->tab(); }

ChatModel& LauncherChatTabModule::chatModel() { return *impl_->chat; }

QWidget* LauncherChatTabModule::makeView(QWidget* parent) { return impl_->screen(parent); }

ContextOffers& LauncherChatTabModule::offers() { return impl_->offers; }

void LauncherChatTabModule::openChat(const std::string& sessionId) { impl_->module->links().openChat(sessionId); }
void LauncherChatTabModule::newChat() { impl_->module->links().newChat(); }
std::optional<std::string> LauncherChatTabModule::unsentChat() const { return impl_->module->links().unsentChat(); }
void LauncherChatTabModule::keepChat() { impl_->module->links().keepChat(); }
std::size_t LauncherChatTabModule::chatFileCount() const { return impl_->chat->files().size(); }
std::string LauncherChatTabModule::chatDraft() const { return impl_->module->links().chatDraft(); }
void LauncherChatTabModule::setChatDraft(const std::string& text) { impl_->module->links().setChatDraft(text); }
void LauncherChatTabModule::attachCurrentSelection() { impl_->module->links().attachCurrentSelection(); }
void LauncherChatTabModule::addChatFiles(std::vector<std::filesystem::path> files,
                                         std::function<void(bool added)> done) {
    impl_->module->links().addChatFiles(std::move(files), std::move(done));
}
void LauncherChatTabModule::showChatNotice(const std::string& text) { impl_->module->links().showChatNotice(text); }

}  // namespace orvan

#include "app/shell/LauncherChatShell.h"

#include "app/shell/ChatShell.h"
#include "app/shell/MainWindowsShell.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "chat/window/ChatModel.h"
#include "core/jobs/CopyTable.h"
#include "core/service/TimeSaved.h"
#include "launcher/chat/AppStateChatHost.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherChatModule.h"
#include "launcher/chat/LauncherChatPickup.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/panel/AppState.h"
#include "os/automation/AppAutomation.h"
#include "ui/keys/OrvanKeyMap.h"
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
        const CaptureSnapshot& snapshot = state_.snapshot.get();
        if (!snapshot.selectedText || !snapshot.sourceApp) return std::nullopt;
        if (app && app->pid != 0 && app->pid != snapshot.sourceApp->processID) return std::nullopt;
        return snapshot.selectedText;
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
        try {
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

}  // namespace

struct LauncherChatShell::Parts final : LauncherChatWindows {
    Options options;
    std::unique_ptr<AppAutomation> automation = makeSystemAppAutomation();
    LauncherOfferSources sources;
    ContextOffers offers;
    std::shared_ptr<LauncherChatPickup> pickup;
    std::unique_ptr<ChatModel> chat;
    AppStateChatHost host{options.state};
    std::unique_ptr<LauncherChatModule> module;

    explicit Parts(Options o)
        : options(std::move(o)),
          sources(options.state, options.history, options.windowTitle),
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
          chat(options.chats.makeLauncherModel()) {
        module = std::make_unique<LauncherChatModule>(
            LauncherChatModule::Options{.tab = {.chat = *chat,
                                                .sessions = options.chats.sessions(),
                                                .hub = options.hub,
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
                                                .userName = {},
                                                .copy = [] { return CopyTable::sharedIfLoaded(); },
                                                .announcer = nullptr},
                                        .state = options.state,
                                        .madeFiles = &options.chats.madeFiles(),
                                        .openAccount = options.openAccount,
                                        .markdown = {},
                                        .signInAction = {}});
    }

    // LauncherChatWindows: the default place's window takes the chat over.
    ChatModel& chatWindow() override {
        auto scene = options.windows.registry().scene(std::nullopt);
        if (!scene) return *chat;  // no window can be made: the launcher keeps the chat
        return options.chats.model(*scene);
    }
    void showChat(ChatModel&) override { options.windows.showChat(); }
};

LauncherChatShell::LauncherChatShell(Options options) : parts_(std::make_unique<Parts>(std::move(options))) {}

LauncherChatShell::~LauncherChatShell() = default;

LauncherChatTab& LauncherChatShell::tab() { return parts_->module->tab(); }

QWidget* LauncherChatShell::makeView(QWidget* parent) { return parts_->module->makeView(parent); }

ContextOffers& LauncherChatShell::offers() { return parts_->offers; }

void LauncherChatShell::openChat(const std::string& sessionId) { parts_->module->links().openChat(sessionId); }
void LauncherChatShell::newChat() { parts_->module->links().newChat(); }
void LauncherChatShell::setChatDraft(const std::string& text) { parts_->module->links().setChatDraft(text); }
void LauncherChatShell::attachCurrentSelection() { parts_->module->links().attachCurrentSelection(); }
void LauncherChatShell::addChatFiles(std::vector<std::filesystem::path> files, std::function<void()> done) {
    parts_->module->links().addChatFiles(std::move(files), std::move(done));
}

}  // namespace orvan

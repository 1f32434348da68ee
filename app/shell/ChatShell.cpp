/*
 * Joins the chat code to the app: small adapters show the chats the account, the model choices and
 * the launcher, and one Parts object holds what the chat models share. A change of the account
 * runs follow(), which empties the session list when an account's session ends and, when one
 * begins, loads the sessions, the models and the device's identity. Every model is built from the
 * same services(), so the windows' chats and the launcher's work on one session list and one set
 * of turns. Parts is built before the account is watched, and the watching stops before Parts
 * goes.
 */
#include "app/shell/ChatShell.h"

#include <QApplication>
#include <QDBusConnection>

#include <atomic>
#include <stdexcept>

#include "account/session/OrvanAccount.h"
#include "app/launch/NotYetBuilt.h"
#include "app/shell/AccountShell.h"
#include "app/shell/ChatTurnsModule.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "chat/answers/ModelPickerStore.h"
#include "chat/documents/DocumentPreparation.h"
#include "chat/window/ChatFileReader.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatTurns.h"
#include "chat/window/ChatView.h"
#include "chat/window/ChatWindowParts.h"
#include "chat/window/QtChatDesktop.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/PlatformChat.h"
#include "core/service/HTTPTransport.h"
#include "core/service/PlatformClient.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/log/Log.h"
#include "os/share/ShareServices.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Browser.h"
#include "ui/qt/PortalScreenshot.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

namespace {

// The signed-in account as the chats see it.
class AppChatAccount final : public ChatAccount {
public:
    AppChatAccount(AccountShell& account, ChatTurnsModule& turns, std::function<void(TimeSaved::Event)> record)
        : account_(account), turns_(turns), record_(std::move(record)) {}

    // The sign-in state is asked first, so the chats see no session while the account does not
    // count as signed in, whatever the account object holds then.
    std::optional<CachedSession> session() const override {
        if (!account_.accountSignedIn()) return std::nullopt;
        return account_.account()->session();
    }
    // Read from the keychain off the main loop when the account begins (see remember); a session always names
    // its device, so this stand-in is seldom asked for.
    std::string deviceIdentity() const override { return device_; }
    // Until readDevice has called this, deviceIdentity() gives an empty string.
    void rememberDevice(std::string device) { device_ = std::move(device); }
    std::shared_ptr<JobManager> jobs() const override { return account_.account()->jobs(); }
    std::optional<PlatformChat> makePlatformChat() const override { return turns_.makePlatformChat(); }
    std::optional<ChatTurnRunner> makeRunner() const override { return turns_.makeRunner(); }
    // The recorder is optional: with none set the event is dropped.
    void recordTimeSaved(TimeSaved::Event event) override {
        if (record_) record_(std::move(event));
    }

private:
    AccountShell& account_;
    ChatTurnsModule& turns_;
    std::function<void(TimeSaved::Event)> record_;
    std::string device_;
};

// The account's model choices and the picker's store.
class AppChatChoices final : public ChatModelChoices {
public:
    AppChatChoices(ModelPickerStore& store, const ChatShell::Options& options)
        : store_(store), accountChoice_(options.accountChoice), showSettings_(options.showSettings) {}

    // Without a callback this gives nullopt, the same result as a callback that has no choice for
    // the feature.
    std::optional<OrvanBackend::Settings::ModelChoice> accountChoice(const std::string& feature) const override {
        return accountChoice_ ? accountChoice_(feature) : std::nullopt;
    }
    std::vector<ModelPicker::Entry> pickerEntries() const override { return store_.entries(); }
    Task<void> loadPicker(bool force) override { return store_.load(force); }
    Task<void> setShown(std::string modelID, bool shown) override { return store_.setShown(std::move(modelID), shown); }
    Observable& pickerChanged() override { return store_.changes(); }
    void openModelSettings() override {
        if (showSettings_) showSettings_("models");
    }

private:
    ModelPickerStore& store_;
    std::function<std::optional<OrvanBackend::Settings::ModelChoice>(const std::string&)> accountChoice_;
    std::function<void(const std::optional<std::string>&)> showSettings_;
};

// What the window's chat needs of the launcher, with the launcher's gaps named while it is not plugged in.
class AppChatLauncher final : public ChatLauncher {
public:
    AppChatLauncher(AccountShell& account, const ChatShell::Options& options)
        : account_(account),
          gaps_(options.gaps),
          models_(options.models),
          preferred_(options.preferredModel),
          insert_(options.insert),
          openChatWindow_(options.openChatWindow),
          showSignIn_(options.showSignIn),
          openLink_(options.openLink) {}

    bool signedIn() const override { return account_.accountSignedIn(); }
    // Does not wait for the person: it asks for the sign-in and returns false at once, so the
    // caller has to drop or repeat its action itself.
    bool requireSignIn() override {
        if (signedIn()) return true;
        if (showSignIn_) showSignIn_();
        return false;
    }
    // With no panel to show, the request is named as a gap and nothing else happens; the matching
    // hidePanel and the two modal calls do nothing at all, so callers may pair them freely.
    void showPanel() override { gaps_.name("launcher panel"); }
    void hidePanel() override {}
    void showMessage(std::string) override { gaps_.name("launcher panel"); }
    void raiseModalInteractions() override {}
    void lowerModalInteractions() override {}
    // Not a coroutine itself: it passes on the Task of the callback, or of refuseInsert when there
    // is no callback, so in both cases the caller learns the outcome by awaiting.
    Task<void> insert(std::string text, ChatTargetApp app) override {
        if (insert_) return insert_(std::move(text), std::move(app));
        gaps_.name("launcher panel");
        return refuseInsert();
    }
    // The callback's list wins even when it is empty; the provider's cached list is used just when
    // no callback was given. follow() asks that provider for its models when an account's session
    // begins.
    std::vector<LLMModel> models() const override {
        if (models_) return models_();
        return account_.provider().cached();
    }
    std::optional<std::string> preferredModel(bool vision) const override {
        return preferred_ ? preferred_(vision) : std::nullopt;
    }
    void openChatWindow() override {
        if (openChatWindow_) openChatWindow_();
    }
    void attachCurrentSelection(ChatModel&) override { gaps_.name("launcher chat"); }
    void openLink(std::string link) override {
        if (openLink_) openLink_(link);
    }
    void noteUse(std::string) override {}

private:
    static Task<void> refuseInsert() {
        throw std::runtime_error("Inserting needs the launcher panel.");
        // Never reached, but it makes this function a coroutine: the exception is then carried by
        // the returned Task to whoever awaits it, where a plain function would throw out of
        // insert() itself.
        co_return;
    }

    AccountShell& account_;
    ServiceGaps& gaps_;
    std::function<std::vector<LLMModel>()> models_;
    std::function<std::optional<std::string>(bool)> preferred_;
    std::function<Task<void>(std::string, ChatTargetApp)> insert_;
    std::function<void()> openChatWindow_;
    std::function<void()> showSignIn_;
    std::function<void(const std::string&)> openLink_;
};

// A main window's chat: the scene owns it, and with it the window's chat model.
class SceneChat final : public WindowChat {
public:
    explicit SceneChat(std::unique_ptr<ChatModel> model) : model_(std::move(model)) {}

    std::optional<std::string> sessionID() const override { return model_->thread().sessionID; }
    std::string title() const override { return model_->thread().title; }
    void resume(const std::string& sessionID) override { model_->show(sessionID); }
    Observable& changes() override { return model_->changes(); }

    ChatModel& model() { return *model_; }

private:
    // Owned here, so a reference got from model() ends with the scene's chat.
    std::unique_ptr<ChatModel> model_;
};

}  // namespace

// The order of the members is the order they are built in, and it matters: options comes first
// because the others read it, sessions needs account, turns needs both, desktop needs screenshot,
// and share copies mailHandler. They are destroyed in the reverse order.
struct ChatShell::Parts final : SidebarChats {
    Options options;
    AppChatAccount account;
    ChatSessions sessions;
    ChatTurns turns;
    AppChatChoices choices;
    AppChatLauncher launcher;
    ui::PortalScreenshot screenshot{QDBusConnection::sessionBus()};
    QtChatDesktop desktop;
    ChatFileReading files{DocumentPreparation::shared()};
    // Whether a program takes "mailto:" addresses: asked of the desktop off the main loop, once.
    std::shared_ptr<std::atomic<bool>> mailHandler = std::make_shared<std::atomic<bool>>(false);
    // The flag is read at each question, not once here, so the answer is false until the desktop
    // has been asked and follows the result after that. The lambda holds its own share of the
    // flag.
    std::unique_ptr<ShareServices> share =
        makeSystemShareServices([handler = mailHandler] { return handler->load(); },
                                [](const std::string& address) { return ui::openMailDraft(address); });
    // Tells "never looked" from "looked, and nobody was signed in": following is empty in both
    // cases.
    bool followed = false;
    std::optional<std::string> following;  // "issuer|subject" of the account the list belongs to
    Observable::Subscription watching;
    TaskScope tasks{options.loop};  // last: its tasks end before the parts they use

    // The parameter is named o so that options below means the member; o has been moved from by
    // then. options.permissions is dereferenced here, so it must be set.
    explicit Parts(Options o)
        : options(std::move(o)),
          account(options.account, options.turns, options.recordTimeSaved),
          sessions(account, options.loop),
          turns(options.turns.hub(), account, sessions, options.loop),
          choices(options.account.modelPicker(), options),
          launcher(options.account, options),
          desktop(QtChatDesktop::Parts{.permissions = *options.permissions,
                                       .screenshot = screenshot,
                                       .temporaryRoot = options.temporaryRoot,
                                       .window = [] { return QApplication::activeWindow(); },
                                       .openAccessibility = options.openAccessibilitySettings}) {}

    // The copy table is passed as a function because it is loaded in the background: a model made
    // before it is ready can still find it later.
    ChatModel::Services services() {
        return ChatModel::Services{turns,
                                   sessions,
                                   account,
                                   launcher,
                                   choices,
                                   desktop,
                                   files,
                                   options.defaults,
                                   options.loop,
                                   options.clock,
                                   [] { return CopyTable::sharedIfLoaded(); }};
    }

    // The list follows the signed-in account's platform session: loaded when one begins, emptied when it ends
    // or another begins.
    void follow() {
        // Both conditions are needed: a signed-in account whose platform session is not there yet
        // counts as nobody, and the list is loaded by a later call.
        const auto& platform = options.account.provider().platform();
        std::optional<std::string> now;
        if (options.account.accountSignedIn() && platform) now = platform->issuer + "|" + platform->subject;
        // The account also reports changes that leave the person the same, and those must not
        // reload the list. With issuer "i", subject "a" gives "i|a": the first call loads, a
        // second with "i|a" returns here, a sign-out clears and stops at the empty now, and a
        // direct change to "i|b" clears and then loads.
        if (followed && now == following) return;
        followed = true;
        // Cleared before the new list is asked for, so one person's sessions are not left standing
        // while another's load.
        if (following) sessions.clear();
        following = now;
        if (!now) return;
        sessions.refresh();
        // The model list the chats choose from (the launcher keeps it fresh once it runs).
        tasks.spawn(loadModels(options.account.provider()));
        tasks.spawn(readDevice());
    }

    Task<void> readDevice() {
        // The worker gets just the account; the adapter's field is written after the await, by the
        // task itself.
        auto device = co_await offload([owner = options.account.account()] { return owner->deviceIdentity(); });
        account.rememberDevice(device.id.lowercase());
    }

    static Task<void> loadModels(PlatformProvider& provider) {
        try {
            co_await provider.listModels(false);
        } catch (const CancellationError&) {
            // Caught ahead of the general handler so that a cancelled load ends as cancelled and
            // is not logged as a failure.
            throw;
        } catch (const std::exception& error) {
            // The failure ends here, so the chats go on with the models they have; nothing in this
            // function tries again.
            log::category("chat").error("The model list could not be loaded: %{public}s", error.what());
        }
    }

    // Holds for scenes whose chat came from makeWindowChat; with another kind of WindowChat the
    // reference cast throws std::bad_cast.
    static ChatModel& modelOf(WindowScene& scene) { return dynamic_cast<SceneChat&>(scene.chat()).model(); }

    // SidebarChats.
    void newChat(WindowScene& scene) override {
        scene.navigation().show(MainNavigation::Section::chat);
        modelOf(scene).newChat();
    }
    void openChat(WindowScene& scene, const std::string& id) override {
        scene.navigation().show(MainNavigation::Section::chat);
        modelOf(scene).open(id);
    }
    // Sets a flag on the window's model and opens nothing; which chat gets shared depends on what
    // that model loads.
    void shareWhenLoaded(WindowScene& scene) override { modelOf(scene).setShareWhenLoaded(true); }
    Task<void> reloadSessions() override { return sessions.reload(); }
};

ChatShell::ChatShell(Options options) : parts_(std::make_unique<Parts>(std::move(options))) {
    Parts& parts = *parts_;
    // The account keeps a plain pointer into Parts, which the destructor takes back.
    parts.options.account.setChatSessions(&parts.sessions);
    // Captures Parts, not the shell: it lives on the heap, so its address holds for as long as
    // parts_ does.
    parts.watching = parts.options.account.account()->observe([&parts] { parts.follow(); });
    // Picks up an account that is already signed in, without waiting for its next change. Should
    // the observer have run already, the comparison in follow() makes this call do nothing.
    parts.follow();
    // The status texts' table is read from the resources once, off the main loop; so is the mail program.
    spawn(parts.options.loop, CopyTable::warmShared());
    // The flag is passed as a parameter because a coroutine keeps its parameters in its own frame,
    // whereas a capture would die with this temporary lambda at the first suspension.
    parts.tasks.spawn([](std::shared_ptr<std::atomic<bool>> handler) -> Task<void> {
        handler->store(co_await offload([] { return desktopHandlesMail(); }));
    }(parts.mailHandler));
}

ChatShell::~ChatShell() {
    // First, so that no account change can run follow() while the rest is taken down; then the
    // account lets go of the session list before parts_ destroys it.
    parts_->watching.reset();
    parts_->options.account.setChatSessions(nullptr);
}

ChatSessions& ChatShell::sessions() { return parts_->sessions; }

SidebarChats& ChatShell::sidebar() { return *parts_; }

// The model comes unconnected; connect(scene) does that once the scene holds the chat.
std::unique_ptr<WindowChat> ChatShell::makeWindowChat() {
    return std::make_unique<SceneChat>(std::make_unique<ChatModel>(parts_->services()));
}

std::unique_ptr<ChatModel> ChatShell::makeLauncherModel() {
    // The same services as a window's model; the second argument is the one difference.
    return std::make_unique<ChatModel>(parts_->services(), true);
}

ChatModel& ChatShell::model(WindowScene& scene) { return Parts::modelOf(scene); }

QWidget* ChatShell::makeView(WindowScene& scene, QWidget* parent) {
    ChatModel& chat = model(scene);
    ChatWindowEnvironment environment{.keys = OrvanKeyMap::shared(), .lastApp = parts_->options.lastApp};
    // Borrowed from Parts, which stays the owner, so the view must not outlive this shell.
    environment.share = parts_->share.get();
    environment.copy = CopyTable::sharedIfLoaded();
    return new ChatView(chat, parts_->options.defaults, chatWindowParts(chat, std::move(environment)), parent);
}

void ChatShell::connect(WindowScene& scene) { model(scene).connect(); }

}  // namespace orvan

#include "app/recordings/RecordingsModule.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "account/keychain/KeychainVault.h"
#include "account/session/AuthorizedBackend.h"
#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "app/recordings/ActivityRecordingsOfController.h"
#include "app/recordings/LibraryRecordingsOfController.h"
#include "app/recordings/SidebarRecordingsOfController.h"
#include "base/Json.h"
#include "base/URL.h"
#include "base/async/Continuation.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "chat/window/MarkdownPlainText.h"
#include "chat/window/SharePopover.h"
#include "core/jobs/CopyTable.h"
#include "core/service/PathSegment.h"
#include "launcher/chat/CopyConfirmationView.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/audio/AudioServer.h"
#include "os/log/Log.h"
#include "os/monitors/SystemConditions.h"
#include "os/pasteboard/Pasteboard.h"
#include "os/paths/AppPaths.h"
#include "os/permissions/Permissions.h"
#include "os/share/ShareServices.h"
#include "recordings/assistant/AssistantTemplateRecords.h"
#include "recordings/capture/MeetingAudioSource.h"
#include "recordings/capture/MicrophoneSource.h"
#include "recordings/controller/LocalPlayer.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/RecordingDetail.h"
#include "recordings/dialogs/RecordingDialogs.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/meeting/ShortcutOutputs.h"
#include "recordings/screens/RecordingsScreens.h"
#include "recordings/screens/RecordingsSection.h"
#include "recordings/screens/RecordingsSettings.h"
#include "recordings/screens/StorageReading.h"
#include "recordings/service/ServiceError.h"
#include "ui/design/Strings.h"
#include "ui/qt/FileChooser.h"
#include "windows/scene/FrontApp.h"
#include "windows/scene/LibraryRecords.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

// The sound server is reached on first use and its picture of the inputs fills in shortly after: a capture
// waits for it (off the main loop) before it asks for the microphone, so that the first start finds the input.
Task<bool> microphoneAccess(std::shared_ptr<AudioServer> audio) {
    // The wait ends after three seconds at the latest, and its outcome is not looked at: the
    // permission request follows either way. With no audio server there is nothing to wait for.
    // The lambda holds its own share of the server, so the server outlives the wait on the other
    // thread.
    if (audio) co_await offload([audio] { audio->waitReady(std::chrono::seconds(3)); });
    co_return co_await MicrophoneSource::request();
}

// Fills the model's options from the module's. The loop, clock, free space, defaults, indicator
// and sign-in socket are passed as plain pointers or references, so they must outlive the model;
// the audio server is shared instead. Taking the socket itself, not what is plugged into it now,
// lets a sign-in module that arrives later receive the recorder's request.
std::shared_ptr<RecordingsModel> makeController(AccountModule& account, const RecordingsModule::Options& o,
                                                RecordingIndicator& indicator, Socket<RecordingsSignIn>& signIn) {
    const OrvanEnvironment environment = OrvanEnvironment::current();
    RecordingsModel::Options c;
    c.main = &o.loop;
    c.root = o.paths.applicationSupport() / "Orvan" / "Recordings";
    Clock* clock = &o.clock;
    // A keychain given in the options wins. Otherwise the vault is opened each time the model
    // calls this function, not while the model is being built.
    c.keychain = o.keychain ? o.keychain : std::function([clock] { return KeychainVault::keychain(*clock); });
    c.defaults = &o.defaults;
    c.session = account.account()->backend().transport();
    c.streams = account.backendStreams();
    c.backendURL = account.account()->backend().baseURL().str();
    c.storageSuffix = std::string(environment.storageSuffix());
    c.deletedOnServerKey = environment.defaults().recordingsDeletedOnServer;
    FreeSpace* space = &o.freeSpace;
    // Free space is measured for the application support folder, which holds the recordings root
    // set above. The path is copied into the lambda, because the model asks again long after this
    // function has returned.
    const std::filesystem::path volume = o.paths.applicationSupport();
    c.freeSpace = [space, volume] { return space->availableBytes(volume); };
    std::shared_ptr<AudioServer> audio = o.audio;
    RunLoop* loop = &o.loop;
    // Called for each source a capture needs. Without an audio server it throws the "no input"
    // capture error instead of returning null. The chosen microphone counts for microphone sources
    // only; meeting audio ignores it.
    c.makeSource = [audio, loop](SourceKind kind,
                                 const std::optional<AudioDeviceID>& microphone) -> std::shared_ptr<AudioSource> {
        if (!audio) throw CaptureError::noInput();
        if (kind == SourceKind::meetingAudio)
            return std::make_shared<MeetingAudioSource>(MeetingAudioSource::Options{.server = *audio, .main = *loop});
        return std::make_shared<MicrophoneSource>(
            MicrophoneSource::Options{.server = *audio, .main = *loop, .device = microphone});
    };
    c.requestMicrophone = [audio] { return microphoneAccess(audio); };
    // With no audio server the answer is "unknown", not a refusal, because nobody could be asked.
    c.systemAudioPermission = [audio] {
        return audio ? systemAudioPermission(*audio) : SystemAudioPermission::unknown;
    };
    c.locale = o.locale;
    c.log = [](std::string_view line) { log::capture().notice("%{public}s", std::string(line)); };
    c.indicator = &indicator;
    c.network = &o.networkPath;
    c.sleepWake = &o.sleepWake;
    c.isActive = o.appIsActive;
    // The recorder's "Sign in again" signs the held account in again through the launcher state's sign-in.
    c.signInAgain = [&signIn] { signIn->signIn(true); };
    return RecordingsModel::create(std::move(c));
}

// Ids handed out as text by the methods below take this one form, so the active, the sending and
// the listed id of one recording match as plain strings. openRecording builds its window key from
// the uppercase form instead.
std::string lowercaseID(const UUID& id) { return id.lowercase(); }

// Asks where to save an export, in the person's Downloads folder (else their home), over the window in front.
Task<std::optional<std::filesystem::path>> chooseSavePlace(std::string proposed) {
    ui::FileChoice choice;
    choice.kind = ui::FileChoice::Kind::save;
    choice.title = QStringLiteral("Export transcript");
    choice.proposedName = ui::q(proposed);
    choice.folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    choice.parent = QApplication::activeWindow();
    choice.objectName = QStringLiteral("exportChooser");
    co_return co_await withContinuation<std::optional<std::filesystem::path>>(
        [&choice](Continuation<std::optional<std::filesystem::path>> done) {
            ui::chooseFile(std::move(choice), [done](std::vector<std::filesystem::path> files) {
                // An empty list means that no place was chosen, and the waiting caller gets
                // nullopt. Otherwise the first path is the answer; a save choice has no use for a
                // second one.
                done.resume(files.empty() ? std::nullopt : std::optional<std::filesystem::path>(files.front()));
            });
        });
}

}  // namespace

// What a recording's page reaches while no later module is plugged into a socket (before the app has made it,
// or after it is gone): each names its service in the log the first time it is reached, and does nothing.
struct RecordingsModule::Unplugged {
    // Reads answer as an empty clipboard and leave no trace in the log; clearing and writing name
    // the gap. The change count stays 0, so code that compares counts sees no change.
    struct Clipboard final : Pasteboard {
        ServiceGaps& gaps;
        explicit Clipboard(ServiceGaps& g) : gaps(g) {}
        std::int64_t changeCount() const override { return 0; }
        std::vector<std::string> types() override { return {}; }
        std::vector<PasteboardItem> items() override { return {}; }
        std::optional<Bytes> data(std::string_view) override { return std::nullopt; }
        void clearContents() override { gaps.name("clipboard"); }
        void writeItems(std::vector<PasteboardItem>) override { gaps.name("clipboard"); }
    };
    // The deleted list, the change subscription and the banner are answered quietly with nothing,
    // since pages ask for them simply by being shown. Callers must therefore accept a null banner
    // and an empty subscription. Deleting and looking up a row name the gap.
    struct Library final : RecordingsLibrary {
        ServiceGaps& gaps;
        explicit Library(ServiceGaps& g) : gaps(g) {}
        std::vector<UUID> deletedRecordings() const override { return {}; }
        Observable::Subscription observeChanges(std::function<void()>) override { return {}; }
        QWidget* makeDeletedBanner(const UUID&, const std::string&, const std::string&, WindowScene&,
                                   QWidget*) override {
            return nullptr;
        }
        void confirmDelete(const UUID&, const std::string&, WindowScene&) override { gaps.name("library"); }
        std::optional<LibraryItem> recordingItem(const UUID&, const std::string&) const override {
            gaps.name("library");
            return std::nullopt;
        }
    };
    // Two services stand behind this one interface, so the log names differ: the handoff belongs
    // to the window registry, the row menu and the chat session to the main windows.
    struct Windows final : RecordingsWindows {
        ServiceGaps& gaps;
        explicit Windows(ServiceGaps& g) : gaps(g) {}
        void offerHandoff(WindowScene&) override { gaps.name("window registry"); }
        void fillRowMenu(const LibraryItem&, WindowScene&, QMenu&) override { gaps.name("main windows"); }
        void showChatSession(WindowScene&, const std::string&) override { gaps.name("main windows"); }
    };
    // Returning false tells the caller that no text reached the front app, so it must not report
    // an insertion.
    struct Insert final : FrontAppInsert {
        ServiceGaps& gaps;
        explicit Insert(ServiceGaps& g) : gaps(g) {}
        bool insertIntoFrontApp(const std::string&) override {
            gaps.name("insert road");
            return false;
        }
    };
    // No destinations beside copying and inserting.
    struct Share final : ShareServices {
        ServiceGaps& gaps;
        explicit Share(ServiceGaps& g) : gaps(g) {}
        bool available(ShareDestination) const override { return false; }
        bool perform(ShareDestination, std::string) override {
            gaps.name("share destinations");
            return false;
        }
        bool sheetAvailable() const override { return false; }
        bool presentSheet(std::string) override {
            gaps.name("share destinations");
            return false;
        }
    };
    struct Settings final : RecordingsSettingsLinks {
        ServiceGaps& gaps;
        explicit Settings(ServiceGaps& g) : gaps(g) {}
        void openActionsSettings() override { gaps.name("settings window"); }
        void recordTimeSaved() override { gaps.name("time saved"); }
    };
    // No recent chats to link.
    struct Chats final : RecordingsChats {
        ServiceGaps& gaps;
        explicit Chats(ServiceGaps& g) : gaps(g) {}
        std::vector<ChatSessionInfo> recentChats() const override {
            gaps.name("chat list");
            return {};
        }
    };

    struct SignIn final : RecordingsSignIn {
        ServiceGaps& gaps;
        explicit SignIn(ServiceGaps& g) : gaps(g) {}
        void signIn(bool) override { gaps.name("launcher sign-in"); }
    };

    explicit Unplugged(ServiceGaps& g)
        : clipboard(g), library(g), windows(g), insert(g), share(g), settings(g), chats(g), signIn(g) {}
    Clipboard clipboard;
    Library library;
    Windows windows;
    Insert insert;
    Share share;
    Settings settings;
    Chats chats;
    SignIn signIn;
};

// The order of members matters. options_ comes first because later members read the copy, then
// unplugged_, because each socket takes a reference to one of its fields, then the sockets, and
// then model_, whose options refer to signIn_. C++ initialises members in the order of their
// declaration in the class, so the header has to keep this order too.
RecordingsModule::RecordingsModule(AccountModule& account, Options options)
    : options_(options),
      account_(account),
      unplugged_(std::make_unique<Unplugged>(options_.gaps)),
      pasteboard_(unplugged_->clipboard),
      library_(unplugged_->library),
      windows_(unplugged_->windows),
      frontAppInsert_(unplugged_->insert),
      shareServices_(unplugged_->share),
      chats_(unplugged_->chats),
      settingsLinks_(unplugged_->settings),
      signIn_(unplugged_->signIn),
      model_(makeController(account, options_, indicator_, signIn_)),
      tasks_(options_.loop) {
    // The player reads its audio from the model's capture store, so it can be made only after the
    // model. Its notice callback holds the model weakly: the player does not keep the model alive,
    // and a notice that comes too late is dropped.
    LocalPlayer::Options player;
    player.store = model_->capture();
    player.audio = options_.audio;
    std::weak_ptr<RecordingsModel> weak = model_;
    player.notice = [weak](std::string text) {
        if (auto model = weak.lock()) model->setNotice(std::move(text));
    };
    player_ = std::make_unique<LocalPlayer>(std::move(player), options_.clock, options_.loop);
    // Meeting audio is the desktop's own output: while it is recorded, the app plays nothing.
    following_.push_back(model_->activeSources().observe([this] {
        // The whole list is examined at each change, so the hold follows the current state. With
        // microphone and meeting audio both active the player is held with a reason; once the list
        // shrinks to the microphone alone, or to nothing, nullopt lifts the hold.
        const std::vector<SourceKind>& sources = model_->activeSources().get();
        const bool meetingAudio = std::find(sources.begin(), sources.end(), SourceKind::meetingAudio) != sources.end();
        player_->hold(meetingAudio ? std::optional<std::string>(LocalPlayer::kHeldForMeetingAudio) : std::nullopt);
    }));
    // There are two notifiers with different listeners: changes_ drives the activity list made
    // below, titles_ serves observeRecordings. A change of the recordings list touches both, while
    // a change of the indicator concerns the activity alone.
    following_.push_back(indicator_.observe([this] { changes_.notify(); }));
    following_.push_back(model_->recordings().observe([this] {
        changes_.notify();
        titles_.notify();
    }));
    // An import moves its bar and reaches its last step without a change of the list: the activity follows it.
    following_.push_back(model_->importing().observe([this] { changes_.notify(); }));
    // The controller tells the server library's changes as its own.
    following_.push_back(model_->changed().observe([this] { titles_.notify(); }));
    // Observing reports later changes only, so followAccount is also called once directly. Without
    // that call, an account that was signed in before this module was made would not be taken up
    // until it next changed.
    following_.push_back(account_.account()->observe([this] { followAccount(); }));
    followAccount();
    // The app becoming active resumes waiting uploads.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // This bare object is the context of the connection. Qt cuts the connection when the
        // context is destroyed, so resetting it in windDown keeps the lambda from reaching a
        // module that is closing.
        activeWatch_ = std::make_unique<QObject>();
        QObject::connect(app, &QGuiApplication::applicationStateChanged, activeWatch_.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) tasks_.spawn(model_->didBecomeActive());
                         });
    }

    // The recording screens, shared by every main window.
    const std::filesystem::path data = options_.paths.applicationSupport();
    storage_ = std::make_unique<StorageReading>(options_.freeSpace, options_.clock, data);
    screens_ = std::make_unique<RecordingsScreens>();
    // The four roles shown, capture, operations and facts are all the same model, so a change made
    // through one is seen through the others.
    screens_->shown = model_;
    screens_->capture = model_;
    screens_->operations = model_;
    screens_->facts = model_;
    screens_->main = &options_.loop;
    screens_->locale = options_.locale;
    screens_->storage = storage_.get();
    screens_->dataFolderURL = "file://" + data.string();
    // Text that does not parse as a URL is ignored, and so is a click when the options gave no
    // opener.
    screens_->openURL = [open = options_.openURL](const std::string& text) {
        if (auto url = URL::parse(text); url && open) open(*url);
    };
    screens_->defaults = &options_.defaults;
    screens_->audio = options_.audio;
    // The lambda keeps a plain pointer to the player, so the screens must not start playback after
    // player_ is gone.
    screens_->play = [player = player_.get()](const RecordingManifest& m, double at) { player->play(m, at); };
    // This writes to Qt's clipboard directly, whereas the recording pages and the dialogs copy
    // through the pasteboard_ socket. A module plugged into that socket does not see texts copied
    // here.
    screens_->copyText = [](const std::string& text) {
        if (QGuiApplication::instance()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    };
    // Looks up the default source's name first and then that source's record, because only the
    // record carries the readable description. A missing server, no default source, or a name
    // whose source has gone in between each gives nullopt.
    screens_->defaultInputName = [audio = options_.audio]() -> std::optional<std::string> {
        if (!audio) return std::nullopt;
        const auto name = audio->defaultSource();
        if (!name) return std::nullopt;
        const auto source = audio->source(*name);
        if (!source) return std::nullopt;
        return source->description;
    };
    // A row of a recording on the account offers the menu of that recording's sidebar row.
    screens_->serverRowMenu = [this](const MeetingLibraryEntry& entry, MainNavigation& navigation, QMenu& menu) {
        // The menu stays as it was when the navigation has no scene or the entry has no id on the
        // server. Both sockets are resolved when the menu opens, so modules plugged in after this
        // constructor are used.
        std::shared_ptr<WindowScene> scene = navigation.scene();
        if (!scene || !entry.serverID) return;
        if (const std::optional<LibraryItem> item = library_->recordingItem(*entry.serverID, entry.title))
            windows_->fillRowMenu(*item, *scene, menu);
    };
    // The new-recording sheet offers the recent chats to link.
    screens_->recentChats = [this] { return chats_->recentChats(); };
    sidebar_ = std::make_unique<SidebarRecordingsOfController>(model_);
    libraryRecordings_ = std::make_unique<LibraryRecordingsOfController>(*model_, options_.loop);
    activity_ = std::make_unique<ActivityRecordingsOfController>(model_, changes_, options_.loop);
    // Both calls store callbacks in screens_, and makeDetail also copies the addresses of player_
    // and screens_. They must therefore follow the creation of those two and come before the
    // section is offered to the windows.
    makeDialogs();
    makeDetail();
    section_ = options_.sections.add(MainNavigation::Section::recordings, [this](WindowScene& scene, QWidget* parent) {
        return makeSection(scene, parent);
    });
    // The status texts the recording views show, read off the main loop once; the views shown meanwhile
    // redraw with them.
    tasks_.spawn([](std::shared_ptr<RecordingsModel> model) -> Task<void> {
        // The model comes in as a parameter, not as a capture. A coroutine keeps its parameters in
        // its own frame, but the captures of a temporary lambda die with that lambda, which is
        // gone before this wait ends.
        co_await CopyTable::warmShared();
        model->statusTextsLoaded();
    }(model_));
}

// A recording's page and the home list's preview.
void RecordingsModule::makeDetail() {
    // These dependencies are copied into the page and preview factories below. The callbacks
    // capture the module and go through its sockets at the time of each call, so a page made early
    // still reaches a service plugged in later.
    RecordingDetailDeps deps;
    deps.shown = model_;
    deps.operations = model_;
    deps.facts = model_;
    deps.main = &options_.loop;
    deps.locale = options_.locale;
    deps.copy = CopyTable::sharedIfLoaded();
    deps.player = player_.get();
    // Copies of the dependencies share this one memo through its pointer, so what one page puts
    // there is at hand for the next.
    deps.deliveryFacts = std::make_shared<DeliveryFactsMemo>();
    deps.screens = screens_.get();
    deps.deletedRecordings = [this] { return library_->deletedRecordings(); };
    deps.onLibraryChange = [this](std::function<void()> changed) {
        return library_->observeChanges(std::move(changed));
    };
    deps.deletedBanner = [this](UUID serverID, const std::string& rule, MainNavigation& navigation,
                                QWidget* parent) -> QWidget* {
        // A navigation whose window has gone has no scene; the page then gets no banner, the same
        // answer as from the unplugged library.
        std::shared_ptr<WindowScene> scene = navigation.scene();
        return scene ? library_->makeDeletedBanner(serverID, rule, options_.locale, *scene, parent) : nullptr;
    };
    deps.confirmDelete = [this](UUID serverID, const std::string& title, MainNavigation& navigation) {
        if (std::shared_ptr<WindowScene> scene = navigation.scene()) library_->confirmDelete(serverID, title, *scene);
    };
    deps.copyText = [this](const std::string& text) { pasteboard_->setString(text); };
    deps.confirmCopy = [this](const std::string& words, bool failed) { confirmCopy(words, failed); };
    deps.offerLink = [this](MainNavigation& navigation, std::optional<std::string> link) {
        std::shared_ptr<WindowScene> scene = navigation.scene();
        if (!scene) return;
        // The link is put on the scene before the offer, because offerHandoff receives the scene
        // alone and has to find the link there. An empty link is passed on as well and replaces an
        // earlier one.
        scene->setHandoff(std::move(link));
        windows_->offerHandoff(*scene);
    };
    // The chat list is reloaded and the session opened from it, as the sidebar's "Chat about this" does.
    deps.openChat = [this](MainNavigation& navigation, const std::string& sessionID) {
        if (std::shared_ptr<WindowScene> scene = navigation.scene()) windows_->showChatSession(*scene, sessionID);
    };
    deps.signIn = [this] { account_.askSignIn(); };
    deps.openSoundSettings = options_.openSoundSettings;
    deps.openActionsSettings = [this] { settingsLinks_->openActionsSettings(); };
    // Names the app that FrontApp last remembered, asked anew at each call; nullopt when it has
    // not remembered one yet.
    deps.frontAppName = []() -> std::optional<std::string> {
        const std::optional<RunningApplication>& last = FrontApp::shared().last();
        return last ? std::optional<std::string>(last->name) : std::nullopt;
    };
    deps.insertIntoFrontApp = [this](const std::string& text) { return frontAppInsert_->insertIntoFrontApp(text); };
    // "Share…" opens the share road the chats' answers take on this desktop: copy, insert, send.
    deps.shareText = [this](const ResultShare& result) {
        ShareContext context;
        // The text is copied into the lambda because the result is only borrowed for this call,
        // while the popover can ask for the text later.
        context.chat = [text = result.text] { return text; };
        // Inserting is offered only with both a non-empty app name and a function to do it. A
        // function with the name "" leaves both fields unset, so the popover does not get a choice
        // without a label.
        if (result.insertName && !result.insertName->empty() && result.insert) {
            context.insertName = result.insertName;
            context.insert = [insert = result.insert](std::string text) { insert(text); };
        }
        SharePopover::Services road;
        road.copy = [copy = result.copy](std::string text) {
            if (copy) copy(text);
        };
        // The address is taken as the popover opens, so it belongs to the service that the socket
        // holds at that moment.
        road.share = &*shareServices_;
        SharePopover::present(result.anchor, std::nullopt, std::move(context), std::move(road));
    };
    deps.recordTimeSaved = [this] { settingsLinks_->recordTimeSaved(); };
    deps.plainText = [](const std::string& markdown) { return markdownPlainText(markdown); };
    deps.onActionsChanged = [this](std::function<void()> changed) {
        return account_.meetingActionsChanged().observe(std::move(changed));
    };
    // The status-text table is read off the main loop after the start: each view takes it as it stands then.
    screens_->recordingPage = [deps](UUID id, MainNavigation::RecordingTab tab, MainNavigation& navigation,
                                     QWidget* parent) {
        RecordingDetailDeps now = deps;
        now.copy = CopyTable::sharedIfLoaded();
        return makeRecordingPage(now, id, tab, navigation, parent);
    };
    screens_->preview = [deps](const MeetingLibraryEntry& entry, MainNavigation& navigation, QWidget* parent) {
        RecordingDetailDeps now = deps;
        now.copy = CopyTable::sharedIfLoaded();
        return makeRecordingPreview(now, entry, navigation, parent);
    };
}

// The recording dialogs, the offline section and the dropped-file slot of the sections.
void RecordingsModule::makeDialogs() {
    RecordingDialogDeps deps;
    deps.shown = model_;
    deps.operations = model_;
    deps.facts = model_;
    deps.main = &options_.loop;
    deps.copy = CopyTable::sharedIfLoaded();
    // Read at each call, so it follows sign-ins and renames. A session with the shown name "Sam"
    // gives "This computer · Sam"; no session, or one without a name, gives "This computer · your
    // account".
    deps.accountLine = [this] {
        const std::optional<CachedSession>& session = account_.account()->session();
        const std::optional<std::string> name = session ? session->shownName() : std::nullopt;
        return "This computer \u00b7 " + name.value_or("your account");
    };
    deps.services.defaults = &options_.defaults;
    deps.services.copyText = [this](const std::string& text) { pasteboard_->setString(text); };
    deps.services.confirm = [this](const std::string& words, bool failed) { confirmCopy(words, failed); };
    deps.services.chooseSaveLocation = chooseSavePlace;
    // Hands over the dropped file and empties the slot in one step, so the file goes to one dialog
    // and the next dialog starts without it.
    deps.services.takeDroppedFile = [this] { return std::exchange(dropped_, std::nullopt); };
    screens_->dialog = [deps](const MainNavigation::Overlay& overlay, MainNavigation& navigation, QWidget* parent) {
        RecordingDialogDeps now = deps;
        now.copy = CopyTable::sharedIfLoaded();
        return makeRecordingDialog(now, overlay, navigation, parent);
    };
    screens_->offlineCard = [deps](const std::vector<RecordingManifest>& recordings, MainNavigation& navigation,
                                   QWidget* parent) {
        RecordingDialogDeps now = deps;
        now.copy = CopyTable::sharedIfLoaded();
        return makeOfflineRecordingsSection(now, recordings, navigation, parent);
    };
    // The slot holds a single path: a second drop before a dialog has taken the first replaces it.
    screens_->dropFile = [this](const std::string& path) { dropped_ = std::filesystem::path(path); };
}

void RecordingsModule::confirmCopy(const std::string& words, bool failed) {
    // Made on the first copy and reused afterwards, so later confirmations go through the same
    // object. Qt gives a null active window when none of the app's windows is in front, and that
    // null is passed on.
    if (!confirmation_) confirmation_ = std::make_unique<WindowCopyConfirmation>(options_.loop);
    confirmation_->present(words, failed, QApplication::activeWindow());
}

// Defined here and not in the header because the unique_ptr to Unplugged needs the complete type
// to delete it, and that type is complete only in this source.
RecordingsModule::~RecordingsModule() = default;

QWidget* RecordingsModule::makeSection(WindowScene& scene, QWidget* parent) {
    return new RecordingsSection(*screens_, scene.navigation(), parent);
}

namespace {

// Backend and path are taken by value so that they live in the coroutine's frame. The request can
// then finish even if the pane that asked for it has been closed meanwhile.
Task<Bytes> accountGet(std::shared_ptr<AuthorizedBackend> backend, std::string path) {
    co_return co_await backend->request({.method = "GET", .path = std::move(path)});
}

}  // namespace

// The pane reads the account under this device's token and sends the person to a main window's recover
// dialog and to the account's web settings.
QWidget* RecordingsModule::makeSettingsPane(const RecordingsPaneServices& links) {
    // Starts from the caller's links and overwrites the fields this module owns; the fields not
    // set below keep what the caller gave.
    RecordingsPaneServices services = links;
    services.shown = model_;
    services.facts = model_;
    services.operations = model_;
    services.defaults = &options_.defaults;
    services.audio = options_.audio;
    services.main = &options_.loop;
    auto backend = std::make_shared<AuthorizedBackend>(account_.account()->authorizedBackend());
    services.get = [backend](std::string path) { return accountGet(backend, std::move(path)); };
    // Looks the registry up at the click, not when the pane is made, and does nothing if there is
    // no registry or no window for the default place.
    services.recoverUploads = [] {
        WindowRegistry* registry = WindowRegistry::shared();
        if (auto scene = registry ? registry->scene(std::nullopt) : nullptr)
            scene->navigation().present(MainNavigation::Overlay::recoverUploads());
    };
    services.openWebSettings = [open = options_.openURL,
                                base = account_.account()->backend().baseURL().str()](const std::string& page) {
        // The base is the one read when the pane was made. It may or may not end in a slash;
        // either way the page "audio" gives exactly one slash before "app/settings/audio".
        std::string address = base;
        if (!address.ends_with('/')) address += '/';
        if (auto url = URL::parse(address + "app/settings/" + page); url && open) open(*url);
    };
    return new RecordingsSettings(std::move(services));
}

// The main window of the default place shows the recorder while a capture runs, else the new-recording sheet.
void RecordingsModule::showRecorder(bool recording) {
    WindowRegistry* registry = WindowRegistry::shared();
    std::shared_ptr<WindowScene> scene = registry ? registry->scene(std::nullopt) : nullptr;
    if (!scene) return;
    if (recording) {
        scene->navigation().open(MainNavigation::Page::recorder());
    } else {
        scene->navigation().present(MainNavigation::Overlay::newRecording(false));
    }
}

ActivityRecordings& RecordingsModule::activity() { return *activity_; }

LibraryRecordings& RecordingsModule::libraryRecordings() { return *libraryRecordings_; }

// The order matters. The section and the two adapters let go first, then the flag and the
// observers, so that nothing calls back into the module while the capture is being finished. The
// model goes last, because finishing the recording still needs it.
void RecordingsModule::windDown() {
    section_.reset();
    activity_->windDown();
    libraryRecordings_->windDown();
    activeWatch_.reset();
    *alive_ = false;
    // Dropped before the recording is finished: finishing changes the active sources and the list,
    // and those changes would otherwise still call into this module.
    following_.clear();
    tasks_.close();  // ended while every module lives, not when the module goes
    // A capture that is still active is finished by turning the loop until the work is done,
    // because tasks_ has just been closed and the app is about to go. Without an active recording
    // there is no wait.
    if (model_->activeID().get()) options_.loop.runUntilDone(model_->finishRecording());
    model_->windDown();
}

// Runs at each change of the account. While signed in, it asks for the credentials every time and
// leaves it to takeUp to drop repeats. After a sign-out, exchange clears the flag, so further
// notices in the signed-out state do not tell the model again.
void RecordingsModule::followAccount() {
    const bool signedIn = account_.accountSignedIn();
    if (signedIn) {
        signedIn_ = true;
        tasks_.spawn(takeUp(this, alive_));
    } else if (std::exchange(signedIn_, false) && account_.account()->phase() == AccountPhase::signedOut) {
        // Forgetting the taken pair matters when the same account comes back with the same token:
        // takeUp would otherwise see no difference and leave the model without a session.
        taken_.reset();
        tasks_.spawn(model_->signedOut());
    }
}

// The account's device token and this device's id, taken up when they changed.
Task<void> RecordingsModule::takeUp(RecordingsModule* self, std::shared_ptr<bool> alive) {
    // Holding the account as a shared pointer keeps it alive across the wait, during which the
    // module itself may wind down.
    std::shared_ptr<OrvanAccount> account = self->account_.account();
    const BackendCredentials credentials = co_await account->backendCredentials();
    // The flag is tested first because self must not be touched once the module has wound down.
    // The sign-in is then checked again, since the person may have signed out during the wait, and
    // without a device token there is nothing to take up.
    if (!*alive || !self->account_.accountSignedIn() || !credentials.deviceToken) co_return;
    auto taken = std::make_pair(*credentials.deviceToken, credentials.deviceID);
    // Token and device id are compared as a pair: the same token with a new device id counts as a
    // change. Comparing and storing happen without a wait in between, so of two overlapping calls
    // with equal credentials the second stops here.
    if (self->taken_ == taken) co_return;
    self->taken_ = taken;
    self->model_->useSession(*credentials.deviceToken, credentials.deviceID);
}

// ---- Recordings ----

std::optional<std::string> RecordingsModule::activeRecordingId() const {
    const std::optional<UUID>& id = model_->activeID().get();
    return id ? std::optional<std::string>(lowercaseID(*id)) : std::nullopt;
}

std::vector<RecordingFacts> RecordingsModule::recordings() const {
    std::vector<RecordingFacts> facts;
    for (const RecordingManifest& m : model_->recordings().get()) {
        // Recordings deleted on this computer are left out of this list, though titleOf and
        // localRecording still find them by id.
        if (m.deletedLocally) continue;
        RecordingFacts f;
        f.id = lowercaseID(m.id);
        f.title = m.title;
        // A paused capture can go on, so it does not count as stopped; every state other than
        // recording and paused does.
        f.captureStopped = m.capture != CaptureState::recording && m.capture != CaptureState::paused;
        const auto& telemetry = model_->telemetry().get();
        // The active recording takes its live seconds from the telemetry. Others, and an active
        // one without telemetry yet, are reckoned from the stored samples at 16000 a second: an
        // end sample of 960000 gives 60 seconds.
        f.elapsedSeconds =
            model_->activeID().get() == m.id && telemetry ? telemetry->seconds : double(m.endSample()) / 16000.0;
        f.waitsToUpload = audioWaitsOnThisMac(m);
        facts.push_back(std::move(f));
    }
    return facts;
}

std::optional<std::string> RecordingsModule::sendingRecordingId() const {
    const std::optional<UUID>& id = model_->sendingID().get();
    return id ? std::optional<std::string>(lowercaseID(*id)) : std::nullopt;
}

std::optional<std::string> RecordingsModule::recordingTitle(const std::string& id) const {
    const std::optional<UUID> wanted = UUID::parse(id);
    return wanted ? titleOf(*wanted) : std::nullopt;
}

std::optional<std::string> RecordingsModule::titleOf(const UUID& id) const {
    // A recording can be asked for by its local id or by its id on the server. This computer's
    // list is searched first, so a recording known in both places gets its local title.
    for (const RecordingManifest& m : model_->recordings().get())
        if (m.id == id || m.serverRecordingID == id) return m.title;
    // A recording only on the account (opened from the sidebar, a link) is named as the service lists it.
    if (const std::shared_ptr<ServerLibrary>& library = model_->library().get())
        for (const ServerRecording& row : library->recordings())
            if (row.id == id) return row.title;
    return std::nullopt;
}

std::optional<std::string> RecordingsModule::signInNote() const {
    if (!model_->captureCutShort().get()) return std::nullopt;
    return std::string(RecordingsNotice::cutShortBySignOut);
}

Observable::Subscription RecordingsModule::observeRecordings(std::function<void()> callback) {
    // Listeners hear changes of this computer's list and of the account's library, the two places
    // from which titleOf takes its names.
    return titles_.observe(std::move(callback));
}

void RecordingsModule::finishRecording() {
    if (!model_->activeID().get()) return;
    tasks_.spawn(finishOn(model_, finishing_));
}

Task<void> RecordingsModule::finishOn(std::shared_ptr<RecordingsModel> model, std::shared_ptr<int> finishing) {
    // A counter and not a flag, because a second finish can begin while the first still waits: it
    // goes to 2 and returns to 0 only after both. Every exception is caught so that the count goes
    // down after a failed finish too. Model and counter are shared, so nothing here touches the
    // module.
    ++*finishing;
    try {
        co_await model->finishRecording();
    } catch (...) {}
    --*finishing;
}

// Both conditions are needed. The count alone is 0 while a recording simply runs, and the active
// id alone does not tell whether a finishOn is still waiting.
bool RecordingsModule::finishedRecordingSettled() const { return *finishing_ == 0 && !model_->activeID().get(); }

std::optional<std::string> RecordingsModule::localRecording(const std::string& id) const {
    // Turns either id of a recording into this computer's id. Text that is no UUID, and a
    // recording known only on the account, both give nullopt.
    const std::optional<UUID> wanted = UUID::parse(id);
    if (!wanted) return std::nullopt;
    for (const RecordingManifest& m : model_->recordings().get())
        if (m.id == *wanted || m.serverRecordingID == *wanted) return lowercaseID(m.id);
    return std::nullopt;
}

// The page of the recording with that id (this computer's or the service's) in the window the item's links use;
// the page itself says when no such recording is known.
void RecordingsModule::openRecording(const std::string& id) {
    const std::optional<UUID> uuid = UUID::parse(id);
    WindowRegistry* registry = WindowRegistry::shared();
    if (!uuid || !registry) return;
    if (std::shared_ptr<WindowScene> scene = registry->scene(WindowItem::recording(uuid->uppercase())))
        scene->navigation().open(MainNavigation::Page::recordingPage(*uuid, MainNavigation::RecordingTab::transcript));
}

void RecordingsModule::record(bool recording) { showRecorder(recording); }

// Without an argument the choice follows the model: an active recording leads to the recorder,
// none to the new-recording sheet.
void RecordingsModule::record() { showRecorder(model_->activeID().get().has_value()); }

// ---- Shortcuts ----

bool RecordingsModule::Scripts::startingRecording() const { return module.model_->startingRecording().get(); }

bool RecordingsModule::Scripts::hasActiveRecording() const { return module.model_->activeID().get().has_value(); }

std::optional<std::string> RecordingsModule::Scripts::notice() const { return module.model_->notice().get(); }

std::optional<bool> RecordingsModule::Scripts::takeRecordOfflineOffer() {
    // The offer is copied before it is dismissed, since dismissing changes the value it is read
    // from. Taking it therefore answers once: nullopt means no offer, true an offer of the kind
    // "elsewhere", false one of another kind.
    const std::optional<RecordOfflineOffer> offer = module.model_->offerRecordOffline().get();
    if (!offer) return std::nullopt;
    module.model_->dismissOfflineOffer();
    return offer->reason.kind == RecordOfflineOffer::Kind::elsewhere;
}

Task<void> RecordingsModule::Scripts::startRecording() {
    // Records the microphone alone, without meeting audio. The model's own task is returned, so a
    // failure to start reaches whoever awaits it.
    return module.model_->startRecording(std::nullopt, {SourceKind::microphone}, false, false, std::nullopt,
                                         std::nullopt);
}

void RecordingsModule::Scripts::openRecorder() { module.showRecorder(true); }

bool RecordingsModule::Scripts::finishRecording() {
    // True means that finishing has begun, not that it is done; finishedRecordingSettled tells
    // when it is. False means there was no recording to finish.
    if (!module.model_->activeID().get()) return false;
    module.finishRecording();
    return true;
}

std::optional<std::string> RecordingsModule::Scripts::token() const { return module.model_->token(); }

std::optional<std::string> RecordingsModule::Scripts::userID() const {
    const std::optional<AccessGrant>& grant = module.model_->grant().get();
    return grant ? std::optional<std::string>(grant->identity.userID) : std::nullopt;
}

std::vector<ShortcutsRecordings::Recording> RecordingsModule::Scripts::recordings() const {
    // Lists what the account's library holds, so a recording that exists only on this computer is
    // missing here. Without a library the list is empty.
    std::vector<Recording> list;
    if (const std::shared_ptr<ServerLibrary>& library = module.model_->library().get())
        for (const ServerRecording& r : library->recordings())
            list.push_back(Recording{lowercaseID(r.id), r.createdAt});
    return list;
}

// One page of the recording's saved action results under the controller's token. A result that is not one
// fails the page as an undecodable reply would.
Task<std::vector<nlohmann::json>> RecordingsModule::Scripts::actionResults(std::string recordingID,
                                                                           std::optional<std::string> after) {
    const std::optional<UUID> recording = UUID::parse(recordingID);
    std::optional<UUID> cursor = after ? UUID::parse(*after) : std::nullopt;
    // Bad ids are turned away before a request is made. An absent cursor is fine and asks without
    // one, but a cursor such as "abc" parses to nothing while being given, so it throws instead of
    // silently fetching from the beginning.
    if (!recording || (after && !cursor)) throw ServiceError::rejected(0);
    const ServiceClient service = module.model_->service();
    std::vector<nlohmann::json> page = co_await service.assistant<std::vector<nlohmann::json>>(
        recordingSubpath(*recording, "/actions"),
        module.model_->token().value_or(""), "GET", std::nullopt, cursor);
    // Decoding serves as a check only: the decoded value is thrown away and the caller gets the
    // JSON as it came. One bad result throws and fails the page.
    for (const nlohmann::json& result : page) (void)jsonDecode<AssistantResult>(result);
    co_return page;
}

std::optional<std::string> RecordingsModule::Scripts::minutesText(const std::vector<nlohmann::json>& results,
                                                                  const std::string& userID) {
    std::vector<AssistantResult> decoded;
    decoded.reserve(results.size());
    for (const nlohmann::json& result : results) {
        // Unlike actionResults, this skips a result that does not decode: of five results with one
        // malformed, the text is made from the other four.
        try {
            decoded.push_back(jsonDecode<AssistantResult>(result));
        } catch (const std::exception&) {}
    }
    return ShortcutOutputs::text(decoded, userID, false);
}

}  // namespace orvan

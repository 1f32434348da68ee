/*
 * Feeds the activity list from the running app's modules and carries what a person does in it back
 * to them. Sources answers the model's questions: the service's jobs come through the account,
 * local work from the recordings, folders and clipboard. Changes arrive the other way, as
 * observers that poke the model and as events through two sockets plugged in the constructor.
 * Sign-in starts the model's ticker and sign-out resets it. Those subscriptions and the section's
 * view factory hold a bare pointer to the module, so both windDown() and the destructor let go of
 * them before anything else.
 */
#include "app/activity/ActivityModule.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "account/session/AuthorizedBackend.h"
#include "account/session/OrvanAccount.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/chat/ChatsModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/library/LibraryModule.h"
#include "app/recordings/ActivityRecordings.h"
#include "app/windows/AppWindows.h"
#include "base/async/RunLoop.h"
#include "chat/turns/ChatTurnHub.h"
#include "chat/window/ChatSessions.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/JobManager.h"
#include "folders/host/FolderWorkHost.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "ui/design/Strings.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/activity/ActivityModel.h"
#include "windows/activity/ActivityView.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

using Folder = ActivityLocalWork::Folder;

// The shared pointer is taken by value so that the coroutine's frame keeps the job manager alive
// until the list has arrived, even if the account lets go of it meanwhile. Without a manager the
// list is empty, not an error.
Task<std::vector<Job>> readJobs(std::shared_ptr<JobManager> jobs) {
    if (!jobs) co_return std::vector<Job>{};
    co_return co_await jobs->jobs();
}

Task<AsyncStream<JobEvent>> followJobs(std::shared_ptr<JobManager> jobs) {
    // With no manager the stream is finished before it is handed out: a reader's first next()
    // yields no value and its loop ends, where an open stream without a sender would keep it
    // waiting.
    if (!jobs) {
        auto [stream, feed] = AsyncStream<JobEvent>::make();
        feed.finish();
        co_return std::move(stream);
    }
    co_return co_await jobs->events();
}

// The backend is a parameter so that it lives in this coroutine's frame until the answer is in;
// the caller has only a temporary, gone as soon as its own return statement ends.
Task<Bytes> send(AuthorizedBackend backend, AuthorizedRequest request) {
    co_return co_await backend.request(std::move(request));
}

}  // namespace

// What the activity model reads and reaches: the modules of the running app, read at each call.
struct ActivityModule::Sources final : ActivitySources {
    // Plain references, none of them owned: each of these modules has to outlive this object and
    // the model that reads through it.
    AccountModule& account;
    ActivityRecordings& recordings;
    FolderWorkModule& folderWork;
    ClipboardModule& clipboard;
    LauncherModule& launcher;
    WindowsModule& windows;
    ChatTurnsModule& turns;
    ChatsModule& chats;
    LibraryModule& library;

    Sources(AccountModule& a, ActivityRecordings& r, FolderWorkModule& f, ClipboardModule& c, LauncherModule& l,
            WindowsModule& w, ChatTurnsModule& t, ChatsModule& s, LibraryModule& y)
        : account(a),
          recordings(r),
          folderWork(f),
          clipboard(c),
          launcher(l),
          windows(w),
          turns(t),
          chats(s),
          library(y) {}

    Task<std::vector<Job>> jobs() override { return readJobs(account.account()->jobs()); }
    Task<AsyncStream<JobEvent>> jobEvents() override { return followJobs(account.account()->jobs()); }
    Task<Bytes> request(AuthorizedRequest request) override {
        return send(account.account()->authorizedBackend(), std::move(request));
    }

    std::optional<std::string> deviceID() const override {
        const std::optional<CachedSession>& session = account.account()->session();
        if (!session) return std::nullopt;
        return session->deviceID;
    }
    const CopyTable* copy() const override { return CopyTable::sharedIfLoaded(); }

    // Builds a fresh snapshot by value on each call, in the order recordings, folders, clipboard
    // outbox, so the result stays valid when the modules change afterwards.
    ActivityLocalWork localWork() const override {
        ActivityLocalWork work;
        recordings.readWork(work);

        const FolderWorkHost& host = folderWork.host();
        const std::vector<LibraryItem>& items = library.model().items();
        for (const FolderState& state : host.folders()) {
            Folder folder{.sourceID = state.sourceID, .label = state.label, .canvasID = state.canvasID};
            if (state.canvasID) {
                // Both kind and id have to match, as the library's items are of several kinds. A
                // canvas not found there leaves the title unset while the folder keeps its
                // canvasID.
                auto canvas = std::ranges::find_if(items, [&](const LibraryItem& item) {
                    return item.kind == LibraryItem::Kind::canvas && item.id == *state.canvasID;
                });
                if (canvas != items.end()) folder.canvasTitle = canvas->title;
            }
            std::visit(
                [&folder](const auto& phase) {
                    using P = std::decay_t<decltype(phase)>;
                    // Only the reading phase carries counts. The last branch takes whatever
                    // alternative is not named above it, so a phase newly added to the variant
                    // would compile and show as failed until it gets a branch here.
                    if constexpr (std::is_same_v<P, FolderState::Reading>) {
                        folder.phase = Folder::Phase::reading;
                        folder.files = phase.files;
                        folder.total = phase.total;
                    } else if constexpr (std::is_same_v<P, FolderState::Counting>) {
                        folder.phase = Folder::Phase::counting;
                    } else if constexpr (std::is_same_v<P, FolderState::Queued>) {
                        folder.phase = Folder::Phase::queued;
                    } else if constexpr (std::is_same_v<P, FolderState::Indexed>) {
                        folder.phase = Folder::Phase::indexed;
                    } else {
                        folder.phase = Folder::Phase::failed;
                    }
                },
                state.phase);
            work.folders.push_back(std::move(folder));
        }
        work.folderQuestionsAllowed = host.folderQuestionsAllowed();

        const CloudClipboard& cloud = clipboard.cloud();
        const std::vector<ClipboardRecord>& records = clipboard.history().records();
        for (const CloudClipboard::Outgoing& out : cloud.outbox()) {
            ActivityLocalWork::Clip clip{.id = out.id,
                                         .image = out.kind == ClipboardRecord::Kind::image,
                                         .copiedAt = out.copiedAt,
                                         .sending = cloud.sending().contains(out.id)};
            // The size is known only to the clipboard history. A clip whose record is no longer
            // there is still listed, with byteCount left at its default.
            auto record = std::ranges::find_if(records, [&](const ClipboardRecord& r) { return r.id == out.id; });
            if (record != records.end()) clip.byteCount = record->byteCount;
            work.outbox.push_back(std::move(clip));
        }
        return work;
    }

    // An empty title counts as none, so the caller has a single case to handle for an unknown
    // chat, an untitled one and a blank one.
    std::optional<std::string> chatTitle(const std::string& chatID) const override {
        const std::optional<ChatSessionInfo> session = chats.sessions().find(chatID);
        if (!session || !session->title || session->title->empty()) return std::nullopt;
        return session->title;
    }
    std::string timeOfDay(TimePoint time) const override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
        const QTime clock = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().time();
        // The locale's short time, hours and minutes only (some locales' short form carries seconds).
        QString format = QLocale().timeFormat(QLocale::ShortFormat);
        // Takes out the seconds together with the separator before them: "HH:mm:ss" becomes
        // "HH:mm", and "h:mm:ss AP" becomes "h:mm AP". A format that ended in seconds may keep a
        // trailing space, which trimmed() removes from the result.
        format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
        return QLocale().toString(clock, format).trimmed().toStdString();
    }
    // Qt's defaults apply: steps of 1024 and two decimals, so 1536 bytes read "1.50 KiB" in an
    // English locale.
    std::string fileSize(std::int64_t bytes) const override { return QLocale().formattedDataSize(bytes).toStdString(); }

    void open(const ActivityRecords::Target& target) override {
        WindowRegistry& registry = windows.windows().registry();
        std::visit(
            [&](const auto& what) {
                using T = std::decay_t<decltype(what)>;
                using Page = MainNavigation::Page;
                if constexpr (std::is_same_v<T, ActivityRecords::Target::Recording>) {
                    // The window is looked up by the id's uppercase text, while the page takes the
                    // id itself. When the registry gives no scene, nothing opens; the chat and
                    // recorder branches do the same.
                    if (auto scene = registry.scene(WindowItem::recording(what.id.uppercase())))
                        scene->navigation().open(
                            Page::recordingPage(what.id, MainNavigation::RecordingTab::transcript));
                } else if constexpr (std::is_same_v<T, ActivityRecords::Target::Canvas>) {
                    if (what.id) windows.windows().openCanvas(*what.id);
                    else windows.windows().openCanvasHome();
                } else if constexpr (std::is_same_v<T, ActivityRecords::Target::Chat>) {
                    if (auto scene = registry.scene(WindowItem::chat(what.id))) {
                        scene->navigation().show(MainNavigation::Section::chat);
                        windows.chats()->openChat(*scene, what.id);
                    }
                } else if constexpr (std::is_same_v<T, ActivityRecords::Target::Recorder>) {
                    if (auto scene = registry.scene(WindowItem::recorder())) scene->navigation().open(Page::recorder());
                } else {
                    // The one kind of target left, a clip, has no page in the main window: the
                    // launcher shows it in its clipboard history.
                    launcher.showClipboardHistory();
                }
            },
            target.value);
    }
    void removeFromQueue(UUID recording) override { recordings.removeFromQueue(recording); }
    Task<void> stopIndex(std::string source) override { return folderWork.host().stopIndex(std::move(source)); }
    void keepOnThisMac(std::string clip) override { clipboard.cloud().keepOnThisComputer(clip); }
    void cancelImport() override { recordings.cancelImport(); }
    Task<void> cancelChatTurn(std::optional<std::string> chatID, std::optional<std::string> operationID) override {
        return turns.hub().cancel(std::move(chatID), std::move(operationID));
    }
    bool canRetryTranscription() const override { return recordings.canRetryTranscription(); }
    Task<void> retryTranscription(UUID recording) override { return recordings.retryTranscription(recording); }
};

ActivityModule::ActivityModule(AccountModule& account, ActivityRecordings& recordings, FolderWorkModule& folderWork,
                               ClipboardModule& clipboard, LauncherModule& launcher, WindowsModule& windows,
                               ChatTurnsModule& turns, ChatsModule& chats, LibraryModule& library, Options options)
    : account_(account), options_(options) {
    // Made before the model, which is given a reference to it.
    sources_ =
        std::make_unique<Sources>(account, recordings, folderWork, clipboard, launcher, windows, turns, chats, library);
    model_ = std::make_unique<ActivityModel>(options_.loop, options_.clock, *sources_);
    // The model tells of many changes; this passes on only those that alter the count. Going from
    // 2 running to 3 notifies once, while a row that changes with the count still at 2 notifies
    // nobody.
    following_.push_back(model_->observe([this] {
        if (model_->runningCount() == running_) return;
        running_ = model_->runningCount();
        runningChanged_.notify();
    }));
    // The local work the list is read from tells of its changes here; the model recounts then, and ticks only
    // while a row is there.
    following_.push_back(recordings.changes().observe([this] {
        model_->poke();
        redraw_.notify();
    }));
    following_.push_back(clipboard.cloud().observe([this] {
        model_->poke();
        redraw_.notify();
    }));
    // Folder changes only poke the model; redraw_, which each view lists in redrawOn, is told by
    // the recordings and the clipboard.
    following_.push_back(folderWork.foldersChanged().observe([this] { model_->poke(); }));
    following_.push_back(account.account()->observe([this] { followAccount(); }));
    events_ = account.activity().plug(*this);
    questions_ = folderWork.folderQuestions().plug(*this);
    section_ = options_.sections.add(MainNavigation::Section::activity,
                                     [this](WindowScene& scene, QWidget* parent) { return makeView(scene, parent); });
    // The observer above hears only of later changes, so an account already signed in when this
    // module is made is picked up here.
    followAccount();
}

// Callbacks are released in the body, while all members still exist, since they reach model_ and
// redraw_ through this module.
ActivityModule::~ActivityModule() {
    section_.reset();
    questions_.reset();
    events_.reset();
    following_.clear();
}

// Runs on every change of the account but acts only when signed-in turns to signed-out or back, so
// repeated notices neither restart the ticker nor clear the list again.
void ActivityModule::followAccount() {
    const bool now = account_.accountSignedIn();
    if (now == signedIn_) return;
    signedIn_ = now;
    if (now) model_->startTicker();
    else model_->reset();
}

int ActivityModule::runningActivities() const { return model_->runningCount(); }

void ActivityModule::apply(const nlohmann::json& event) { model_->apply(event); }

Task<void> ActivityModule::refresh() {
    // The wake refresh runs on the model's own tasks: the task handed back holds nothing of this module.
    model_->startRefresh();
    // Already finished when returned: awaiting it does not wait for the reload.
    return finishedTask();
}

int ActivityModule::localRunning() const { return static_cast<int>(model_->localRunning().size()); }

// The view belongs to its Qt parent, yet it refers to this module's model and redraw_, so it has
// to be gone before the module is.
QWidget* ActivityModule::makeView(WindowScene& scene, QWidget* parent) {
    return new ActivityView({.model = *model_,
                             .loop = options_.loop,
                             .clock = options_.clock,
                             .window = scene.id(),
                             .keys = &OrvanKeyMap::shared(),
                             .redrawOn = {&redraw_}},
                            parent);
}

void ActivityModule::windDown() {
    section_.reset();
    questions_.reset();
    events_.reset();
    following_.clear();
    // Closed last, once no section, socket or observer can call into the model any more.
    model_->close();
}

}  // namespace orvan

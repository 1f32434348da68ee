#include "app/clipboard/ClipboardModule.h"

#include <utility>

#include "account/session/OrvanAccount.h"
#include "app/account/AccountModule.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/jobs/AccountKey.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/JobManager.h"
#include "core/jobs/JobState.h"
#include "core/service/HTTPTransport.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {
namespace {

// The signed-in account as the cloud clipboard reads it.
class AccountForClipboard final : public CloudClipboardAccount {
public:
    AccountForClipboard(std::shared_ptr<OrvanAccount> account, std::shared_ptr<HTTPTransport> transport)
        : account_(std::move(account)), transport_(std::move(transport)) {}

    bool signedIn() const override { return account_->phase() == AccountPhase::signedIn; }
    std::optional<Session> session() const override {
        const auto& session = account_->session();
        if (!session) return std::nullopt;
        return Session{accountKeyText(session->issuer, session->subject), session->deviceID,
                       PlatformClipboard(PlatformClient(session->platformAPI, account_->broker(), transport_))};
    }

private:
    std::shared_ptr<OrvanAccount> account_;
    std::shared_ptr<HTTPTransport> transport_;
};

// Until the launcher is plugged in: nothing can be pasted into another app, so an item is only copied.
class NoPasteRoad final : public ClipboardPasteRoad {
public:
    std::uint64_t sessionTick() const override { return 0; }
    void hidePanel() override {}
    bool trusted() const override { return false; }
    bool canPasteInto(const RunningApplication&) const override { return false; }
    Task<bool> pasteIntoTarget(RunningApplication, std::optional<FocusSnapshot>, std::int64_t) override {
        co_return false;
    }
    void returnFocus(std::optional<RunningApplication>, std::optional<FocusSnapshot>) override {}
};

class PasteRoadThrough final : public ClipboardPasteRoad {
public:
    explicit PasteRoadThrough(Socket<ClipboardPasteRoad>& socket) : socket_(socket) {}
    std::uint64_t sessionTick() const override { return socket_->sessionTick(); }
    void hidePanel() override { socket_->hidePanel(); }
    bool trusted() const override { return socket_->trusted(); }
    bool canPasteInto(const RunningApplication& app) const override { return socket_->canPasteInto(app); }
    Task<bool> pasteIntoTarget(RunningApplication app, std::optional<FocusSnapshot> focus,
                               std::int64_t change) override {
        return socket_->pasteIntoTarget(std::move(app), std::move(focus), change);
    }
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) override {
        socket_->returnFocus(std::move(app), std::move(focus));
    }

private:
    Socket<ClipboardPasteRoad>& socket_;
};

// Until the launcher chat is plugged in.
class NoChat final : public ClipboardChatTarget {
public:
    void openChat() override {}
    void noteChosenElsewhere() override {}
    void attachText(const std::string&, const std::string&) override {}
    void attachPNG(Bytes) override {}
};

class ChatThrough final : public ClipboardChatTarget {
public:
    explicit ChatThrough(Socket<ClipboardChatTarget>& socket) : socket_(socket) {}
    void openChat() override { socket_->openChat(); }
    void noteChosenElsewhere() override { socket_->noteChosenElsewhere(); }
    void attachText(const std::string& text, const std::string& fileName) override {
        socket_->attachText(text, fileName);
    }
    void attachPNG(Bytes png) override { socket_->attachPNG(std::move(png)); }

private:
    Socket<ClipboardChatTarget>& socket_;
};

Task<void> registerSync(std::shared_ptr<JobManager> jobs, UUID id) {
    try {
        auto registering = jobs->registerJob("clipboard_sync", std::nullopt, JobExecutor::device, JobState::running(),
                                             JobRemote{}, id);
        co_await std::move(registering);
    } catch (...) {
        // A failed registration changes nothing of the cloud clipboard.
    }
}

Task<void> stopSync(std::shared_ptr<JobManager> jobs, UUID id) {
    try {
        auto reading = jobs->epoch();
        const std::int64_t epoch = co_await std::move(reading);
        auto stopping = jobs->update(id, epoch, JobState::stopped());
        co_await std::move(stopping);
    } catch (...) {}
}

}  // namespace

ClipboardModule::ClipboardModule(AccountModule& account, Socket<Pasteboard>& recordingsClipboard, Options options)
    : account_(account),
      options_(std::move(options)),
      pasteboard_(std::move(options_.pasteboard)),
      noPasteRoad_(std::make_unique<NoPasteRoad>()),
      noChat_(std::make_unique<NoChat>()),
      pasteRoad_(*noPasteRoad_),
      chat_(*noChat_),
      pasteThrough_(std::make_unique<PasteRoadThrough>(pasteRoad_)),
      chatThrough_(std::make_unique<ChatThrough>(chat_)) {
    cloudAccount_ = std::make_unique<AccountForClipboard>(account_.account(),
                                                          options_.platform ? options_.platform : sharedTransport());
    history_ = std::make_unique<ClipboardHistoryModel>(
        ClipboardHistoryModel::Options{.loop = &options_.loop,
                                       .clock = &options_.clock,
                                       .pasteboard = pasteboard_.get(),
                                       .defaults = &options_.defaults,
                                       .folder = options_.dataFolder / "com.bexil.app" / "ClipboardHistory",
                                       .paste = pasteThrough_.get(),
                                       .frontAppName = options_.frontAppName,
                                       .recordPaste = [this] { pastes_.notify(); }});
    const auto jobs = account_.account()->jobs();
    RunLoop* loop = &options_.loop;
    cloud_ = std::make_unique<CloudClipboard>(
        CloudClipboard::Options{.loop = &options_.loop,
                                .clock = &options_.clock,
                                .defaults = &options_.defaults,
                                .history = history_.get(),
                                .account = cloudAccount_.get(),
                                .folder = options_.dataFolder,
                                .copy = CopyTable::shared(),
                                .registerJob = [jobs, loop](UUID id) { spawn(*loop, registerSync(jobs, id)); },
                                .stopJob = [jobs, loop](UUID id) { spawn(*loop, stopSync(jobs, id)); }});
    tab_ = std::make_unique<LauncherClipboard>(LauncherClipboard::Options{.loop = &options_.loop,
                                                                          .history = history_.get(),
                                                                          .cloud = cloud_.get(),
                                                                          .chat = chatThrough_.get(),
                                                                          .clock = &options_.clock});
    self_ = std::make_shared<ClipboardModule*>(this);
    pasteboardChanges_ = pasteboard_->observeChanges([this, weak = std::weak_ptr<ClipboardModule*>(self_)] {
        if (!signedIn_ || capturePosted_) return;
        capturePosted_ = true;
        options_.loop.post([weak] {
            const auto self = weak.lock();
            if (!self) return;
            (*self)->capturePosted_ = false;
            if ((*self)->signedIn_) (*self)->history_->capture();
        });
    });
    accountChanges_ = account_.account()->observe([this] { followAccount(); });
    followAccount();
    plugged_ = account_.cloudClipboard().plug(*this);
    recordingsPlugged_ = recordingsClipboard.plug(*pasteboard_);
}

ClipboardModule::~ClipboardModule() { self_.reset(); }

void ClipboardModule::windDown() {
    self_.reset();
    pasteboardChanges_.reset();
    accountChanges_.reset();
}

void ClipboardModule::followAccount() {
    const bool signedIn = account_.account()->phase() == AccountPhase::signedIn;
    if (signedIn == signedIn_) return;
    signedIn_ = signedIn;
    history_->setAccessGranted(signedIn);
    history_->loadIfNeeded();
    if (signedIn) {
        history_->capture();
        cloud_->activate();
    } else {
        cloud_->deactivate();
    }
}

bool ClipboardModule::enabled() const { return history_->enabled(); }

bool ClipboardModule::loadStarted() const { return history_->loadStarted(); }

void ClipboardModule::startLoad() { history_->loadIfNeeded(); }

void ClipboardModule::refresh() { cloud_->refresh(); }

void ClipboardModule::removeItem(std::string itemID) { cloud_->removeItem(itemID); }

void ClipboardModule::clearItems(std::optional<std::string> deviceID) { cloud_->removeDevice(deviceID); }

}  // namespace orvan

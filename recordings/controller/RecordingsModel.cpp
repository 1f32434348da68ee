// The controller's creation and wiring, its account binding and the access check.

#include "recordings/controller/RecordingsModel.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "account/keychain/KeychainVault.h"
#include "base/Json.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Cancellation.h"
#include "base/async/Offload.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/OrvanKeychain.h"
#include "os/defaults/UserDefaults.h"
#include "os/http/HTTPRecords.h"
#include "recordings/assistant/ActionTemplates.h"
#include "recordings/capture/UploadDelivery.h"
#include "recordings/controller/ControllerRequests.h"
#include "recordings/controller/MeetingTranslation.h"
#include "recordings/controller/PublicLinks.h"
#include "recordings/controller/RecordingChatOpener.h"
#include "recordings/controller/RecordingsTexts.h"
#include "recordings/library/RecordingTranslation.h"
#include "recordings/library/ServerLibrary.h"
#include "recordings/live/AudioImporter.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/meeting/MeetingView.h"
#include "recordings/meeting/RecordingShareOptions.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingStartOptions.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/StoreJson.h"
#include "recordings/store/VideoAudioExtractor.h"

namespace orvan {

// Made by the factory the first time a blocking call asks for it.
struct RecordingsModel::Keychain {
    // Set by the model's constructor from the configuration; it may be empty, and get() then
    // answers null.
    std::function<std::shared_ptr<OrvanKeychain>()> make;
    std::mutex mutex;
    std::shared_ptr<OrvanKeychain> made;

    // The lock is held while the factory runs, so two blocking calls at once cannot make two
    // keychains. A null from the factory is not kept: the next call asks it again. Callers have to
    // handle null.
    std::shared_ptr<OrvanKeychain> get() {
        std::lock_guard lock(mutex);
        if (!made && make) made = make();
        return made;
    }
};

namespace {}  // namespace

// Made in two steps because the wiring below takes weak_from_this(), which is empty until a
// shared_ptr owns the object: done in the constructor, the hooks would never reach the model. The
// lanes and the delivery made here get no LiveFirst; configureServices() replaces both with ones
// that share liveFirst_.
std::shared_ptr<RecordingsModel> RecordingsModel::create(Options options) {
    std::shared_ptr<RecordingsModel> model(new RecordingsModel(std::move(options)));
    model->liveStreaming_ = model->makeLiveStreaming(model->makeLaneTransport(false), nullptr);
    model->liveDelivery_ =
        LiveDelivery::create(model->service_, model->capture_, model->transfers_, nullptr, &model->loop_);
    model->bindCapture();
    model->makeRequests();
    model->makeImporters();
    return model;
}

// Hands out functions instead of values, so that a helper made once sees the token, device id and
// client of the moment, which useSession() and configureServices() replace. The pointers are weak
// because the model owns the helpers: strong ones would form a cycle and keep it alive.
ServiceAccess RecordingsModel::serviceAccess() {
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    ServiceAccess access;
    access.hasValidGrant = [weak] {
        auto self = weak.lock();
        return self && self->hasValidGrant();
    };
    access.token = [weak]() -> std::optional<std::string> {
        auto self = weak.lock();
        return self ? self->token_ : std::nullopt;
    };
    access.deviceID = [weak]() -> std::optional<std::string> {
        auto self = weak.lock();
        return self ? self->deviceID_ : std::nullopt;
    };
    access.service = [weak] {
        auto self = weak.lock();
        if (!self) throw CancellationError();  // the controller is going: so is the request
        return self->service_;
    };
    access.backendBase = config_.backendURL;
    access.transport = config_.session;
    return access;
}

// Builds the helpers that carry out requests and gives them their way back into the model. Each
// hook locks the weak pointer anew at every call; once the model is gone it answers with nothing
// or does nothing, so a late reply is harmless to a helper's own flow.
void RecordingsModel::makeRequests() {
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    ControllerRequests::Hooks hooks;
    hooks.listed = [weak](const UUID& id) {
        auto self = weak.lock();
        return self ? self->listed(id) : std::nullopt;
    };
    hooks.listedByServerID = [weak](const UUID& serverID) -> std::optional<RecordingManifest> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        // A recording deleted here can still stand in the list with deletedLocally set, and must
        // not be found by its id on the service.
        for (const RecordingManifest& m : self->recordings_.get())
            if (m.serverRecordingID == serverID && !m.deletedLocally) return m;
        return std::nullopt;
    };
    hooks.applyManifest = [weak](const RecordingManifest& m) {
        if (auto self = weak.lock()) self->applyManifest(m);
    };
    hooks.refreshLibrary = [weak]() -> Task<void> {
        if (auto self = weak.lock()) return refreshLibraryOn(std::move(self));
        return noWork();
    };
    // The lock ends when the hook returns, so the raw pointer does not keep the model alive. Use
    // it at once and fetch it again after an await.
    hooks.options = [weak]() -> RecordingOptionsStore* {
        auto self = weak.lock();
        return self ? self->options() : nullptr;
    };
    hooks.notice = [weak](std::string text) {
        if (auto self = weak.lock()) self->setNotice(std::move(text));
    };
    // Looks through the rows the library holds now and asks the service nothing: a recording
    // outside those rows has no title here.
    hooks.serviceTitle = [weak](const UUID& serverID) -> std::optional<std::string> {
        auto self = weak.lock();
        const std::shared_ptr<ServerLibrary> list = self ? self->library_.get() : nullptr;
        if (!list) return std::nullopt;
        for (const ServerRecording& row : list->recordings())
            if (row.id == serverID) return row.title;
        return std::nullopt;
    };
    hooks.log = config_.log;
    requests_ = std::make_unique<ControllerRequests>(serviceAccess(), capture_, std::move(hooks), loop_);

    MeetingTranslation::Hooks translating;
    translating.activeRecording = [weak] {
        auto self = weak.lock();
        return self ? self->activeRecording() : std::nullopt;
    };
    translating.hasLibrary = [weak] {
        auto self = weak.lock();
        return self && self->library_.get();
    };
    translating.loadTranscript = [weak](UUID id) -> Task<void> {
        auto self = weak.lock();
        if (!self || !self->library_.get()) return noWork();
        return self->library_.get()->loadTranscript(id, false, std::nullopt);
    };
    // None both without a library and when the library holds no window for this id. The number is
    // copied out, so the caller keeps no reference into the library.
    translating.watermark = [weak](UUID id) -> std::optional<std::int64_t> {
        auto self = weak.lock();
        if (!self || !self->library_.get()) return std::nullopt;
        const auto& windows = self->library_.get()->windows();
        const auto found = windows.find(id);
        if (found == windows.end()) return std::nullopt;
        return found->second.watermark;
    };
    translation_ = std::make_unique<MeetingTranslation>(serviceAccess(), std::move(translating), clock_, loop_);
    publicLinks_ = std::make_unique<PublicLinks>(serviceAccess());
    chatOpener_ = std::make_unique<RecordingChatOpener>(
        serviceAccess(),
        [weak](std::string text) {
            if (auto self = weak.lock()) self->setNotice(std::move(text));
        },
        loop_);
}

// The loop and the clock come first because the capture, the client and the task scope are built
// on them. config_.main is dereferenced unchecked, so the options must name a loop.
RecordingsModel::RecordingsModel(Options options)
    : config_(std::move(options)),
      loop_(*config_.main),
      clock_(loop_.clock()),
      capture_(MacCapture::create(config_.freeSpace, loop_)),
      service_(
          ServiceClient(config_.backendURL, config_.session, std::nullopt, config_.streams).withNow([&clock = clock_] {
              return clock.wallNow();
          })),
      tasks_(loop_) {
    keychain_ = std::make_shared<Keychain>();
    liveFirst_ = std::make_shared<LiveFirst>(loop_);
    transfers_ = std::make_shared<ForegroundTransfers>(config_.session, [&clock = clock_] { return clock.wallNow(); });
    // The offload() calls below dereference this pointer without a test, so it has to be set
    // before any of them can run.
    if (!config_.blocking) config_.blocking = &blockingExecutor();
    keychain_->make = config_.keychain;
    now_.publish(clock_.wallNow());
    // Ids of recordings deleted on the account; what is not a UUID is skipped.
    std::set<UUID> deleted;
    // Without defaults or with an empty key the set stays empty. Entries that are not strings are
    // skipped as well, and an id listed twice counts once.
    if (config_.defaults && !config_.deletedOnServerKey.empty()) {
        if (auto list = config_.defaults->array(config_.deletedOnServerKey)) {
            for (const DefaultsValue& value : *list)
                if (const std::optional<std::string> text = value.string())
                    if (auto id = UUID::parse(*text)) deleted.insert(*id);
        }
    }
    deletedOnServer_.publish(std::move(deleted));
}

RecordingsModel::~RecordingsModel() = default;

// Call it after create() has finished: importer_ and videoExtractor_ are used without a test,
// while the timers and uploads_ may not exist yet. The flag is set and the timers are stopped
// before the tasks are closed, so that no tick adds work to a scope being emptied.
void RecordingsModel::windDown() {
    woundDown_ = true;
    if (timer_) timer_->stop();
    if (restTimer_) restTimer_->stop();
    // Cancelled and waited for while the loop still runs: a request or store work in flight would otherwise end
    // only when the controller goes, and its scope would run the loop then.
    tasks_.close();
    // The upload queue's retry waiting for its time is dropped with the rest.
    if (uploads_) uploads_->reset();
    // A running import stops at its next check.
    importer_->cancel();
    videoExtractor_->cancel();
}

// The model owns capture_, so the callbacks hold it weakly. A failure and an ended source have to
// finish the recording, which takes awaits, and are therefore spawned as tasks; the others are
// handled within the callback.
void RecordingsModel::bindCapture() {
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    capture_->onUpdate = [weak](const RecordingManifest& m) {
        if (auto self = weak.lock()) self->captureDidUpdate(m);
    };
    capture_->onTelemetry = [weak](const UUID& id, const MacCapture::Telemetry& t) {
        if (auto self = weak.lock()) self->captureDidReportTelemetry(id, t);
    };
    capture_->onFailure = [weak](std::exception_ptr error) {
        if (auto self = weak.lock()) self->spawnTask(self->finishAfterCaptureFailure(error));
    };
    capture_->onSafety = [weak](const UUID& id, const std::optional<std::string>& state) {
        if (auto self = weak.lock()) self->captureDidReportSafety(id, state);
    };
    capture_->onSourceEnded = [weak](SourceKind kind, SourceEnd end) {
        if (auto self = weak.lock()) self->spawnTask(self->finishAfterSourceEnded(kind, end));
    };
    capture_->onSwitched = [weak](SourceKind kind, const std::string& name) {
        if (auto self = weak.lock()) self->captureDidSwitchInput(kind, name);
    };
}

// Runs for the first session and again when the device id changes; a new token alone leaves it all
// in place. The objects below are made with a particular client, so they are rebuilt around the
// new service_, which has to be replaced first.
void RecordingsModel::configureServices() {
    try {
        service_ =
            ServiceClient(config_.backendURL, config_.session, deviceID_, config_.streams).withNow([&clock = clock_] {
                return clock.wallNow();
            });
    } catch (const ServiceError&) {
        // A refused address keeps the client there is.
    }
    std::shared_ptr<URLSessionLaneTransport> transport = makeLaneTransport(true);
    // Ended before they are replaced: the old lanes and deliveries were made for the previous
    // client and would otherwise run on beside the new ones.
    liveStreaming_->endAll();
    liveDelivery_->cancelAll();
    liveStreaming_ = makeLiveStreaming(std::move(transport), liveFirst_);
    // The network path is reported when it changes: the new lanes start from the one known now.
    liveStreaming_->setNetwork(networkAllowed_.get());
    liveDelivery_ = LiveDelivery::create(service_, capture_, transfers_, liveFirst_, &loop_);
    makeUploads();
    std::weak_ptr<RecordingsModel> weak = weak_from_this();
    // The library and the translations do not say which token was refused. With none named,
    // refusalSetAside() takes the token the grant was given for.
    auto revoked = [weak] {
        if (auto self = weak.lock()) self->spawnTask(self->accessRefused(std::nullopt));
    };
    // The feed gets an executor of its own when one is configured, and runs on the main loop
    // otherwise.
    ServerLibrary::Options libraryOptions{.loop = loop_.ref(), .feedExecutor = {}, .cacheDefaults = config_.defaults};
    libraryOptions.feedExecutor = config_.feeds ? config_.feeds->ref() : loop_.ref();
    library_.publish(ServerLibrary::create(service_, 50, clock_, std::move(libraryOptions)));
    actions_.publish(std::make_shared<ActionTemplates>(service_));
    translations_.publish(RecordingTranslation::create(service_, clock_));
    library_.get()->setOnAccessRevoked(revoked);
    libraryChanges_ = library_.get()->observe([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->changed_.notify();
        // The list may now show a recording of this computer being transcribed, which the upload pass follows.
        if (self->timer_ && !self->timer_->isRunning()) self->scheduleTicks();
    });
    translations_.get()->setOnAccessRevoked(revoked);
    bindLiveCallbacks();
    servicesConfigured_ = true;
}

// Names the keychain items used here: "identity" for the remembered identity and "key." with the
// storage id for the key of that identity's store. The suffix from the configuration goes into
// each name.
KeychainName RecordingsModel::itemName(std::string account) const {
    return KeychainName(kKeychainBase, std::move(account), config_.storageSuffix);
}

// Replaces the whole list, whereas applyManifest() changes one entry in place. The facts kept per
// recording go first, so that an observer told by publish() cannot meet facts of the old list. The
// counter lets applyOfflineOn() see that the list changed while it waited.
void RecordingsModel::publishRecordings(std::vector<RecordingManifest> list) {
    rangeFacts_.clear();
    recordings_.publish(std::move(list));
    ++recordingsChanges_;
}

// ---- Account binding ----

void RecordingsModel::useSession(std::string token, std::optional<std::string> deviceID) {
    // Compared here, before deviceID_ is overwritten below.
    const bool sameDevice = deviceID == deviceID_;
    // A reply about the account's activity belongs to the token it was asked with.
    if (token_ != token && captureActivity_.get()) captureActivity_.publish(std::nullopt);
    token_ = std::move(token);
    deviceID_ = std::move(deviceID);
    // The second test is for the first session: without a device id it equals the initial one,
    // none, and nothing would be built. The token and the device id are set before this because
    // the new client takes the id.
    if (!sameDevice || !servicesConfigured_) configureServices();
    startMonitoring();
    spawnTask(bindOn(shared_from_this()));
}

// Opens the remembered identity's store before the service is asked, so that recordings can be
// listed while the check runs or the network is away. The access check follows in either case.
Task<void> RecordingsModel::bindOn(std::shared_ptr<RecordingsModel> self) {
    if (!self->offlineIdentity_.get()) {
        const std::optional<std::string> token = self->token_;
        std::optional<Identity> remembered = co_await self->rememberedIdentity();
        // Tested again after the await: meanwhile another opening may have published its identity,
        // or a new session or a sign-out may have changed the token.
        if (remembered && !self->offlineIdentity_.get() && self->token_ == token) co_await self->openStore(*remembered);
    }
    co_await self->validateAccess();
}

Task<std::optional<Identity>> RecordingsModel::rememberedIdentity() const {
    // What the closure needs is copied out first. It runs on the blocking executor, where the
    // model's members, which belong to the main loop, must not be touched. The other offloaded
    // calls below do the same.
    std::shared_ptr<Keychain> keychains = keychain_;
    KeychainName name = itemName("identity");
    Executor* blocking = config_.blocking;
    co_return co_await offload(*blocking, [keychains, name]() -> std::optional<Identity> {
        std::shared_ptr<OrvanKeychain> keychain = keychains->get();
        if (!keychain) return std::nullopt;
        try {
            std::optional<Bytes> data = keychain->read(name);
            if (!data) return std::nullopt;
            return jsonDecode<Identity>(parseJson(*data));
        } catch (...) {
            return std::nullopt;  // unreadable or not an identity: none remembered
        }
    });
}

Task<void> RecordingsModel::rememberIdentity(Identity identity) const {
    std::shared_ptr<Keychain> keychains = keychain_;
    KeychainName name = itemName("identity");
    co_await offload(*config_.blocking, [keychains, name, identity] {
        std::shared_ptr<OrvanKeychain> keychain = keychains->get();
        if (!keychain) return;
        try {
            // An ordered object writes its fields in the order to_json() adds them instead of
            // sorting the keys.
            nlohmann::ordered_json j;
            to_json(j, identity);
            const std::string text = j.dump();
            keychain->write(Bytes(text.begin(), text.end()), name);
        } catch (...) {
            // Not remembered: the next start opens no store until access is confirmed.
        }
    });
}

// True when the identity's folder holds at least one entry. The error_code form does not throw: a
// folder that is missing or cannot be opened counts as not in use. A new iterator that already
// equals the end means an empty folder.
bool RecordingsModel::identityFolderInUse(const std::filesystem::path& root, const Identity& identity) {
    std::error_code error;
    std::filesystem::directory_iterator entries(root / identity.storageID(), error);
    if (error) return false;
    return entries != std::filesystem::directory_iterator();
}

// Runs on the blocking executor, since the keychain, the store and the options file may all block.
// It is handed everything it needs and touches no member of the model.
RecordingsModel::OpenedStore RecordingsModel::openIdentityStore(std::shared_ptr<OrvanKeychain> keychain,
                                                                KeychainName name, std::filesystem::path root,
                                                                Identity identity, TimePoint now) {
    const StoreKey key = keychain->storeKey(
        name, [&root, &identity] { return identityFolderInUse(root, identity); }, now);
    // The key decides the place too: when it names a folder, both the store and the options file
    // go below that folder, otherwise directly below the root. Both have to use storeRoot, or the
    // options would be looked for beside another store.
    std::filesystem::path storeRoot = key.folder ? root / *key.folder : root;
    auto store = std::make_shared<RecordingStore>(storeRoot, identity, crypto::SymmetricKey(key.key), false);
    RecordingOptionsStore options = RecordingOptionsStore::load(RecordingOptionsStore::fileFor(storeRoot, identity));
    return OpenedStore{std::move(store), std::move(storeRoot), std::move(options)};
}

// The time is read here, on the loop, and not in the closure. A missing keychain becomes an error
// like any other failed opening, and openStoreOn() ends quietly on it.
Task<RecordingsModel::OpenedStore> RecordingsModel::openStoreOf(Identity identity) {
    std::shared_ptr<Keychain> keychains = keychain_;
    KeychainName name = itemName("key." + identity.storageID());
    std::filesystem::path root = config_.root;
    const TimePoint at = clock_.wallNow();
    return offload(*config_.blocking, [keychains, name, root, identity, at] {
        std::shared_ptr<OrvanKeychain> keychain = keychains->get();
        if (!keychain) throw KeychainError::withStatus(-25300);
        return openIdentityStore(keychain, name, root, identity, at);
    });
}

// The pattern of the pairs here: the member hands shared_from_this() to a static coroutine, whose
// frame keeps the parameter. A member coroutine would hold just `this`, and the model could go
// while it waits.
Task<bool> RecordingsModel::lacksLastingKeys() { return lacksLastingKeysOn(shared_from_this()); }

// No keychain at all counts as lacking lasting keys, just as one that says it does not last.
Task<bool> RecordingsModel::lacksLastingKeysOn(std::shared_ptr<RecordingsModel> self) {
    std::shared_ptr<Keychain> keychains = self->keychain_;
    const bool lasting = co_await offload(*self->config_.blocking, [keychains] {
        std::shared_ptr<OrvanKeychain> keychain = keychains->get();
        return keychain && keychain->lasting();
    });
    if (lasting) co_return false;
    // A key kept in memory would be new at every start: each start would begin a new store and lose the way
    // to the audio of the one before.
    if (!self->toldNoLastingKeys_) {
        // Logged once for each model, though every opening asks.
        self->toldNoLastingKeys_ = true;
        if (self->config_.log)
            self->config_.log("recordings are off: no lasting secret store keeps their key (KEYCHAIN_UNAVAILABLE)");
    }
    co_return true;
}

Task<void> RecordingsModel::openStore(Identity identity) { return openStoreOn(shared_from_this(), identity); }

// Opens an identity's store before access is confirmed, shows its cached library and starts the
// recovery of its recordings. It returns once the recovery is queued, not when it is done;
// opening_ is what others wait on for that.
Task<void> RecordingsModel::openStoreOn(std::shared_ptr<RecordingsModel> self, Identity identity) {
    if (co_await self->lacksLastingKeys()) co_return;
    // Kept to notice, after the awaits, that another session began or access ended.
    const std::optional<std::string> token = self->token_;
    std::optional<OpenedStore> opened;
    try {
        opened = co_await self->openStoreOf(identity);
    } catch (...) {
        co_return;  // as if no identity were remembered: the access check opens the store itself
    }
    // Another opening (or the end of access) came first.
    if (self->offlineIdentity_.get() || self->token_ != token) co_return;
    std::shared_ptr<RecordingStore> store = opened->store;
    co_await self->capture_->configure(store);
    // The await just before let other tasks run, so the test is repeated before any member is set.
    // Nothing is awaited from here on, so no other task on the loop sees the store without its
    // identity.
    if (self->offlineIdentity_.get() || self->token_ != token) co_return;
    self->store_ = store;
    self->options_ = opened->options;
    self->offlineIdentity_.publish(identity);
    if (const auto& list = self->library_.get(); list && self->config_.defaults)
        list->showCached(*self->config_.defaults, identity);
    auto work =
        self->capture_->queue<std::vector<RecordingManifest>>(store, [](RecordingStore& s) { return s.recover(); });
    // The outcome starts as unknown (none) and is filled in by applyOfflineOn(). The work handle
    // identifies this opening, so a later one is not given its result.
    self->offlineOpening_ = OfflineOpening{StoreOpening::Offline{identity, opened->root, std::nullopt}, work, nullptr};
    // Read before the recovery is waited for; applyOfflineOn() compares it with the counter
    // afterwards.
    const std::int64_t changes = self->recordingsChanges_;
    TaskHandle<void> applying = self->tasks_.spawn(applyOfflineOn(self, store, work, changes));
    // Those who wait get the end of the applying without its errors, as awaitHandle() swallows
    // them. The same handle is kept in both places, so that it can be compared later.
    auto waiter = std::make_shared<const TaskHandle<void>>(self->tasks_.spawn(awaitHandle(applying)));
    self->offlineOpening_->applying = waiter;
    self->opening_ = waiter;
    self->tasks_.spawn(clearOpeningOn(self, waiter));
}

// Waits until a task is over, whether it succeeded, failed or was cancelled. Use it where just the
// end matters, since the error is lost.
Task<void> RecordingsModel::awaitHandle(TaskHandle<void> handle) {
    try {
        co_await handle.value();
    } catch (...) {}
}

Task<void> RecordingsModel::clearOpeningOn(std::shared_ptr<RecordingsModel> self,
                                           std::shared_ptr<const TaskHandle<void>> waiter) {
    co_await awaitHandle(*waiter);
    // A newer opening may have put its own handle here during the wait; that one must stay.
    if (self->opening_ == waiter) self->opening_.reset();
}

// Publishes the recovered list, unless the store was replaced while the recovery ran. The store is
// compared after each await, because a list from an earlier account's store must not reach the
// current one.
Task<void> RecordingsModel::applyOfflineOn(std::shared_ptr<RecordingsModel> self, std::shared_ptr<RecordingStore> store,
                                           std::shared_ptr<StoreWork<std::vector<RecordingManifest>>> work,
                                           std::int64_t changes) {
    std::vector<RecordingManifest> list;
    bool succeeded = true;
    try {
        list = co_await work->value();
    } catch (...) {
        succeeded = false;
    }
    // Noted as long as this opening is still the current one, by its work handle and before the
    // store is compared.
    if (self->offlineOpening_ && self->offlineOpening_->work == work)
        self->offlineOpening_->state.succeeded = succeeded;
    if (self->store_ != store) co_return;
    // The list moved on during the recovery, so the recovered one may be out of date. Example: the
    // counter was 4 at the start and a capture step made it 5; the store is then listed again, and
    // that newer list is published.
    if (self->recordingsChanges_ != changes) {
        try {
            list = co_await self->capture_
                       ->queue<std::vector<RecordingManifest>>(store, [](RecordingStore& s) { return s.list(); })
                       ->value();
        } catch (...) {
            // the recovered list stands
        }
    }
    if (self->store_ != store) co_return;
    self->publishRecordings(std::move(list));
    co_await self->reconcileRecordings();
}

// A confirmed grant goes before the identity opened offline. None means that neither is there.
std::optional<Identity> RecordingsModel::identityInUse() const {
    return grant_.get() ? std::optional<Identity>(grant_.get()->identity) : offlineIdentity_.get();
}

// Tells work that has awaited whether the account it began for still stands. The token and
// identity alone would miss an account that ended and came back the same during the wait; the
// count of changes catches that.
bool RecordingsModel::stillFor(const StartedFor& started) const {
    const std::optional<Identity> now = identityInUse();
    return now && *now == started.identity && token_ == started.token && store_ == started.store &&
           accountChanges_ == started.accountChanges;
}

// Two counters with different lives: accountChanges_ stays raised and marks earlier work as
// outdated, while changingAccount_ falls again in the destructor and is above zero while a change
// runs. Two overlapping changes make it 2, so the end of the first does not hide the second.
RecordingsModel::AccountChange::AccountChange(RecordingsModel& changing) : model(changing) {
    ++model.accountChanges_;
    ++model.changingAccount_;
}

RecordingsModel::AccountChange::~AccountChange() { --model.changingAccount_; }

// An engine that is still starting is waited for first; otherwise its recording could begin after
// the finish below and run on into the next account. It is a loop because another start may have
// come during the wait.
Task<void> RecordingsModel::finishForAccountChangeOn(std::shared_ptr<RecordingsModel> self) {
    while (std::shared_ptr<const TaskHandle<void>> starting = self->engineStarting_) {
        co_await awaitHandle(*starting);
        // Dropped when it is still the one waited for, or the loop would meet the same finished
        // handle again. A newer one stays and is waited for next.
        if (self->engineStarting_ == starting) self->engineStarting_.reset();
    }
    co_await self->finishRecording();
}

Task<void> RecordingsModel::endAccess(bool quietly) { return endAccessOn(shared_from_this(), quietly); }

// The order matters: live sending stops, the recording is finished while its store and identity
// still stand, then the account's state is cleared, and the capture lets go of the store last. A
// quiet end, as for a sign-out, leaves out the notice of ended access.
Task<void> RecordingsModel::endAccessOn(std::shared_ptr<RecordingsModel> self, bool quietly) {
    const AccountChange change(*self);
    // A capture cut short by the end of access says so: its audio stays here and is sent after the next sign-in.
    const std::optional<UUID> capturing = self->activeID_.get();
    // Access that ended before was told of then: a later end (another request refused) says nothing more.
    const bool endedBefore = !self->token_ && !self->grant_.get();
    // A reason already noted for this capture stands.
    if (capturing && !self->stops_->contains(*capturing))
        self->stops_.change([&](auto& all) { all[*capturing] = RecorderStop{"recorder.stop.signed_out", {}}; });
    self->liveDelivery_->cancelAll();
    self->liveStreaming_->endAll();
    // Audio held in memory for delivery stays: the identity's next access sends it.
    self->safetyUnavailable_.publish({});
    self->liveHolds_.publish({});
    ++self->transferGeneration_;
    // Must come before the grant and the offline identity are cleared: applyManifest() drops
    // manifests without an owner, so the recording's last steps would not reach the list.
    co_await finishForAccountChangeOn(self);
    if (self->uploads_) self->uploads_->reset();
    // From here until the capture is configured without a store nothing is awaited, so no other
    // task runs while the account is half cleared.
    self->token_.reset();
    self->grantToken_.reset();
    self->grant_.publish(std::nullopt);
    self->validationUptime_.reset();
    if (const auto& list = self->library_.get()) list->clear();
    if (const auto& translating = self->translations_.get()) translating->clear();
    if (const auto& templates = self->actions_.get()) templates->clear();
    if (self->captureActivity_.get()) self->captureActivity_.publish(std::nullopt);
    self->offlineIdentity_.publish(std::nullopt);
    self->offlineOpening_.reset();
    if (capturing) self->captureCutShort_.set(true);
    self->publishRecordings({});
    self->store_.reset();
    co_await self->capture_->configure(nullptr);
    // The service ended the access: the way on is to sign in again, from wherever the notice shows.
    std::optional<std::string> told;
    // A capture cut short is told of even on a quiet end. Otherwise there is a notice just when
    // access was taken away and had not ended before.
    if (capturing) told = MeetingView::stopTexts().at("access_revoked");
    else if (!quietly && !endedBefore) told = std::string(RecordingsNotice::accessEnded);
    if (!told) co_return;
    self->noticeOffersSignIn_.publish(!quietly);  // told before the text, as describeCaptureError does
    self->notice_.publish(std::move(told));
}

// Says whether a refusal concerns a token no longer in use. Example: the grant came with token A,
// the session was refreshed to B, and a refusal arrives that names no token. It is taken as A's,
// differs from B and is set aside. Without any token it is not set aside, and the access ends.
bool RecordingsModel::refusalSetAside(std::optional<std::string> refused) const {
    if (!refused) refused = grantToken_ ? grantToken_ : token_;
    // A refusal of the access a sign-in again replaced says nothing of the new token: its own check is under way.
    if (!token_ || token_ == refused) return false;
    if (config_.log) config_.log("recordings: a refusal of the access before the latest sign-in is set aside");
    return true;
}

// Not a coroutine itself, so the refusal is judged at the call, against the token of that moment,
// and not when the returned task gets to run.
Task<void> RecordingsModel::accessRefused(std::optional<std::string> refused) {
    if (refusalSetAside(std::move(refused))) return noWork();
    return endAccess(false);
}

Task<void> RecordingsModel::signedOut() { return signedOutOn(shared_from_this()); }

// Clears what the defaults keep for the account, ends the access quietly and forgets the
// remembered identity, so that the next start does not open its store. The store's key is left in
// the keychain.
Task<void> RecordingsModel::signedOutOn(std::shared_ptr<RecordingsModel> self) {
    if (self->config_.defaults) {
        RecordingShareOptions::clear(*self->config_.defaults);
        RecordingStartOptions::clear(*self->config_.defaults);
        ServerLibrary::clearCache(*self->config_.defaults);
    }
    // Overwrites a reason noted earlier, unlike endAccessOn(), which then finds this one and keeps
    // it.
    if (const std::optional<UUID> id = self->activeID_.get())
        self->stops_.change([&](auto& all) { all[*id] = RecorderStop{"recorder.stop.signed_out", {}}; });
    co_await self->endAccess(true);
    std::shared_ptr<Keychain> keychains = self->keychain_;
    KeychainName name = self->itemName("identity");
    co_await offload(*self->config_.blocking, [keychains, name] {
        std::shared_ptr<OrvanKeychain> keychain = keychains->get();
        if (!keychain) return;
        try {
            keychain->remove(name);
        } catch (...) {
            // an item that cannot be deleted stays
        }
    });
}

Task<void> RecordingsModel::validateAccess() { return validateOn(shared_from_this()); }

// Callers that come while a check runs wait for it instead of starting a second. They are served
// even when they brought a newer token, because accessCheckOn() goes on until the newest one has
// been checked.
Task<void> RecordingsModel::validateOn(std::shared_ptr<RecordingsModel> self) {
    if (std::shared_ptr<const TaskHandle<void>> running = self->validating_) {
        co_await awaitHandle(*running);
        co_return;
    }
    // Spawned rather than awaited in place, so that there is a handle for the other callers to
    // wait on.
    auto check = std::make_shared<const TaskHandle<void>>(self->tasks_.spawn(accessCheckOn(self)));
    self->validating_ = check;
    co_await awaitHandle(*check);
    if (self->validating_ == check) self->validating_.reset();
}

// Offline work stands in for a missing or expired grant, so this is false while a valid one holds.
// It needs an opened identity, its store and a token.
bool RecordingsModel::canWorkOffline() const {
    if (hasValidGrant()) return false;
    return offlineIdentity_.get() && store_ && token_;
}

std::optional<RecordingManifest> RecordingsModel::activeRecording() const {
    const RecordingManifest* m = activeManifest();
    return m ? std::optional<RecordingManifest>(*m) : std::nullopt;
}

// Points into the list, so it holds just until the list next changes: do not keep it across an
// await or an applyManifest(); activeRecording() gives a copy for that. Null also when an id is
// active but its manifest is not in the list.
const RecordingManifest* RecordingsModel::activeManifest() const {
    const std::optional<UUID>& id = activeID_.get();
    if (!id) return nullptr;
    for (const RecordingManifest& m : recordings_.get())
        if (m.id == *id) return &m;
    return nullptr;
}

// ---- Grant test and capture activity ----

double RecordingsModel::uptime() const {
    // Seconds on a clock other than wall time. Its starting point does not matter, since
    // hasValidGrant() uses differences.
    return std::chrono::duration<double>(clock_.continuousNow().time_since_epoch()).count();
}

// A grant has to pass on two clocks, so setting the wall clock back does not prolong it. Example:
// valid from 10:00 to 12:00, a lifetime of 7200 s. Three hours later the wall clock is set to
// 10:30: the first test passes, but 10800 s have elapsed and the second fails. Without a noted
// uptime the grant does not count.
bool RecordingsModel::hasValidGrant() const {
    const std::optional<AccessGrant>& g = grant_.get();
    if (!g || !g->iosAccess) return false;
    const TimePoint at = clock_.wallNow();
    if (at < g->validatedAt || at >= g->validUntil) return false;
    if (!validationUptime_) return false;
    const double elapsed = uptime() - *validationUptime_;
    const double lifetime = std::chrono::duration<double>(g->validUntil - g->validatedAt).count();
    return elapsed >= 0 && elapsed < lifetime;
}

std::optional<TimePoint> RecordingsModel::accessConfirmedAt() const {
    if (!grant_.get() || !hasValidGrant()) return std::nullopt;
    return grant_.get()->validatedAt;
}

Task<void> RecordingsModel::refreshCaptureActivity() { return refreshActivityOn(shared_from_this()); }

// Asks with the token and client of the moment, copied because both may be replaced during the
// await. A reply is kept only while that token is still the current one.
Task<void> RecordingsModel::refreshActivityOn(std::shared_ptr<RecordingsModel> self) {
    if (!self->hasValidGrant() || !self->token_) co_return;
    const std::string token = *self->token_;
    const ServiceClient service = self->service_;
    // Taken before the request goes out, so that a recording which ends while the reply is on its
    // way counts as ended after the question.
    const MonotonicTime asked = self->clock_.monotonicNow();
    std::optional<CaptureActivity> reply;
    try {
        reply = co_await service.assistant<CaptureActivity>("capture-activity", token, "GET");
    } catch (...) {
        co_return;  // the previous reply (or none) stands
    }
    // Asked before this computer finished or discarded the recording it names: it says nothing of now.
    if (reply && reply->activeMeeting && self->endedSince(*reply->activeMeeting, asked)) reply.reset();
    if (self->token_ == token) self->captureActivity_.publish(std::move(reply));
}

// Notes when a recording ended here, so that a reply asked for earlier cannot bring it back as
// active. It is stamped under the local id and the service's id, since endedSince() looks up
// whichever one the reply names.
void RecordingsModel::endedHere(const RecordingManifest& m) {
    const MonotonicTime now = clock_.monotonicNow();
    endedHere_[m.id] = now;
    if (m.serverRecordingID) endedHere_[*m.serverRecordingID] = now;
    // The reply at hand is older than that: it no longer decides, not even when the next refresh fails.
    const std::optional<CaptureActivity>& activity = captureActivity_.get();
    if (activity && activity->activeMeeting &&
        (activity->activeMeeting->id == m.id || activity->activeMeeting->id == m.serverRecordingID))
        captureActivity_.publish(std::nullopt);
}

// Example: asked at 100 s and ended at 103 s gives true, and the reply is outdated. Asked at 110 s
// gives false, and the reply stands. Equal times count as ended.
bool RecordingsModel::endedSince(const CaptureActivityMeeting& meeting, MonotonicTime asked) const {
    const auto ended = endedHere_.find(meeting.id);
    return ended != endedHere_.end() && ended->second >= asked;
}

void from_json(const nlohmann::json& j, CaptureActivityMeeting& meeting) {
    using namespace storejson;
    // The id is the one required field here; the rest may be missing.
    meeting.id = require(j, "id", readUUID);
    meeting.title = optional(j, "title", as<std::string>);
    meeting.captureDeviceId = optional(j, "capture_device_id", as<std::string>);
    meeting.captureDevicePlatform = optional(j, "capture_device_platform", as<std::string>);
}

// "can_record" is required and the others may be missing. A reply without it fails to decode, and
// refreshActivityOn() then keeps the previous one.
void from_json(const nlohmann::json& j, RecordingsModel::CaptureActivity& activity) {
    using namespace storejson;
    requireJsonObject(j);
    activity.activeMeeting = optional(j, "active_meeting", as<CaptureActivityMeeting>);
    activity.uploads = optional(j, "uploads", as<std::int64_t>);
    activity.uploadLimit = optional(j, "upload_limit", as<std::int64_t>);
    activity.canRecord = require(j, "can_record", as<bool>);
}

// ---- Access check ----

Task<void> RecordingsModel::runAccessCheck() { return accessCheckOn(shared_from_this()); }

Task<void> RecordingsModel::accessCheckOn(std::shared_ptr<RecordingsModel> self) {
    if (!self->token_) co_return;
    // A newer token that came while the check ran (the session was refreshed) is checked next: the grant is the
    // newest token's, and the older token's answer, confirmed or refused, says nothing about it.
    for (std::optional<std::string> checked; self->token_ && self->token_ != checked;) {
        checked = self->token_;
        const std::string token = *checked;
        const ServiceClient service = self->service_;
        // Kept for after the handler, because C++ allows no co_await inside a catch block.
        std::exception_ptr failure;
        try {  // two awaits that fail as one: the grant confirmed, then applied
            AccessGrant confirmed = co_await service.entitlement(token);
            co_await self->applyGrant(std::move(confirmed), token);
        } catch (...) {
            failure = std::current_exception();
        }
        // When the token changed meanwhile, the failure is dropped and the loop goes round with
        // the new one. When the access ends here, the token is gone and the loop stops.
        if (failure && self->token_ == token) co_await accessFailedOn(self, failure);
    }
    try {
        // Asked whatever the check's outcome was. The copy of the client lives until the await is
        // over, even if service_ is replaced meanwhile; a reply that does not mention live
        // transcription counts as no.
        const ServiceCapabilities capabilities = co_await ServiceClient(self->service_).capabilities();
        self->liveAvailable_.publish(capabilities.liveTranscription.value_or(false));
    } catch (...) {
        // liveAvailable keeps its value
    }
}

// An unauthorized answer ends the access. Any other failure is told when offline work is
// impossible. When it is possible, a failed transport or an absent network stays quiet: a timeout
// with the store open shows nothing, while an odd answer over a working network does.
Task<void> RecordingsModel::accessFailedOn(std::shared_ptr<RecordingsModel> self, std::exception_ptr failure) {
    bool revoked = false;
    bool transport = false;
    try {
        // Thrown again so that the handlers can sort it by type.
        std::rethrow_exception(failure);
    } catch (const ServiceError& e) {
        revoked = e.kind() == ServiceError::Kind::unauthorized;
    } catch (const HTTPError&) {
        transport = true;
    } catch (...) {}
    if (revoked) {
        co_await self->endAccess(false);
    } else if (!self->canWorkOffline()) {
        self->describeCaptureError(failure, false);
    } else if (!transport && self->networkSatisfied_) {
        self->describeCaptureError(failure, false);
    }
}

// ---- Manifest updates ----

void RecordingsModel::applyManifest(const RecordingManifest& manifest) {
    // Works on a copy, since the listed state may differ from the one handed in.
    RecordingManifest copy = manifest;
    // While this flag stands, a manifest of the active recording that still says it is recording
    // is listed as interrupted and needing attention; otherwise the list would show a running
    // capture.
    if (captureStoppedDespiteStorageError_ && activeID_.get() == copy.id && copy.capture == CaptureState::recording) {
        copy.capture = CaptureState::interrupted;
        copy.processing = ProcessingState::needsAttention;
    }
    // Late store work of an earlier account can still arrive here. Without an owner, or with
    // another identity's manifest, nothing changes.
    const std::optional<Identity> owner = identityInUse();
    if (!owner || !(copy.identity == *owner)) return;
    const std::vector<RecordingManifest>& list = recordings_.get();
    const auto it = std::find_if(list.begin(), list.end(), [&](const RecordingManifest& m) { return m.id == copy.id; });
    // A delivered recording whose audio just left this computer is listed from then on by its row on the service:
    // the server list is read again when it does not hold that row yet, or the recording would drop out of the list,
    // or when its row is older than the service's confirmation that the recording is complete.
    const bool audioLeft = copy.localAudioRemoved && copy.serverRecordingID && it != list.end() &&
                           !it->localAudioRemoved && it->acceptsUpdate(copy);
    // All of a recording's audio just reached the service: a list read before then lacks it.
    const bool delivered = copy.serverRecordingID && !copy.localAudioRemoved && !copy.deletedLocally &&
                           it != list.end() && it->acceptsUpdate(copy) && audioWaitsOnThisMac(*it) &&
                           !audioWaitsOnThisMac(copy);
    // A manifest the listed one does not accept is dropped before anything is touched, the counter
    // included.
    if (it != list.end() && !it->acceptsUpdate(copy)) return;
    // Changed in place: every capture step, range receipt and checkpoint comes here, and a copy of the whole list
    // each time grows with every recording kept on this computer.
    const auto at = static_cast<std::size_t>(it - list.begin());
    // Taken before change(), which may grow the list and make the iterator invalid. The two
    // conditions above are worked out beforehand for the same reason: they compare with the old
    // entry.
    const bool listed = it != list.end();
    rangeFacts_.erase(copy.id);
    recordings_.change([&](std::vector<RecordingManifest>& all) {
        if (listed) {
            all[at] = std::move(copy);
        } else {
            all.push_back(std::move(copy));
        }
    });
    ++recordingsChanges_;
    if (audioLeft || delivered)
        if (const std::shared_ptr<ServerLibrary> server = library_.get()) {
            const std::vector<ServerRecording>& rows = server->recordings();
            // The search goes by `manifest`, because `copy` was moved into the list. The id is
            // there: both conditions require it.
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const ServerRecording& r) {
                return r.id == *manifest.serverRecordingID;
            });
            // A missing row calls for a new read in both cases. A row that is there but not yet
            // "complete" does so just when the audio left this computer, since that row is then
            // what the list shows.
            if (row == rows.end() || (audioLeft && row->phase != "complete"))
                spawnTask(server->refresh(std::nullopt, false));
        }
    // A recording that reached the service is linked to the chat chosen when it started.
    for (const RecordingManifest& published : recordings_.get())
        if (published.id == manifest.id) requests_->linkChat(published);
}

// ---- Notices ----

void RecordingsModel::setNotice(std::optional<std::string> text) {
    // Withdraws the sign-in offer of an earlier notice, and does so first, so that whoever is told
    // of the text does not find the old offer beside it.
    noticeOffersSignIn_.publish(false);
    notice_.publish(std::move(text));
}

void RecordingsModel::clearNotice() { setNotice(std::nullopt); }

void RecordingsModel::signInAgain() {
    if (config_.signInAgain) config_.signInAgain();
}

void RecordingsModel::dismissOfflineOffer() { offerRecordOffline_.publish(std::nullopt); }

// No state of the model changes here; observers are told so that they read their texts again.
void RecordingsModel::statusTextsLoaded() { changed_.notify(); }

// Publishes both values itself, because setNotice() would switch off the sign-in offer that some
// errors carry.
void RecordingsModel::describeCaptureError(std::exception_ptr error, bool starting) {
    const CaptureNotice n = captureNotice(error, starting);
    // Stored in the defaults, so the refusal is remembered beyond this notice.
    if (n.meetingAudioRefused && config_.defaults) config_.defaults->set(kMeetingAudioAllowedKey, DefaultsValue(false));
    // Told before the text, so that whoever shows the notice finds its way on with it.
    noticeOffersSignIn_.publish(n.signIn);
    notice_.publish(n.text);
}

}  // namespace orvan

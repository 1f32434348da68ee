#pragma once

// Sends the stored audio of live recordings that no live lane streams (finished, the app restarted, the lane
// stopped): per recording one pass at a time, which creates the recording on the service when it has no
// server id, reconciles the local record with the service's coverage, posts live checkpoints, uploads every
// range the service does not hold durably, seals once the capture has stopped and everything is durable, and
// writes each receipt into the store. A failed pass becomes a state (waiting for the network, for credit), a
// text on the recording, or the end of the account's access; nothing is retried until the next kick.
//
// Used on its loop (the main loop in the app) only; no lock. Cancellation is by generation: cancelAll() makes
// every pass under way end without effect at its next check. Passes hold the object while they run. Made only
// by create().

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/Task.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/UploadRecords.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class LiveFirst;
class RangeTransfer;
class RecordingStore;
class RecordingStoreAccess;

namespace testing {
class LiveDeliveryStage;
}

class LiveDelivery : public std::enable_shared_from_this<LiveDelivery> {
public:
    // The account a pass sends for.
    struct Context {
        std::string token;
        Identity identity;
        std::string nativeAuthorization;
        TimePoint authorizationUntil;
        bool wifiOnly = false;

        bool operator==(const Context&) const = default;
    };

    static constexpr std::string_view kNoCreditMessage = "No credit left — add credit in your Orvan Account";

    // The liveError text stored for a failed delivery's code: a checkpoint code of the service, "access" or
    // "receipt".
    static std::string_view failureText(std::string_view code);

    // `loop`: where the object is used (the main loop when none).
    static std::shared_ptr<LiveDelivery> create(ServiceClient service, std::shared_ptr<RecordingStoreAccess> recorder,
                                                std::shared_ptr<RangeTransfer> transfer,
                                                std::shared_ptr<LiveFirst> liveFirst, Executor* loop = nullptr);
    LiveDelivery(const LiveDelivery&) = delete;
    LiveDelivery& operator=(const LiveDelivery&) = delete;

    // The account context of the moment (none: nothing is sent).
    void setContext(std::function<std::optional<Context>()> context) { context_ = std::move(context); }
    // Whether recordings may use the network now, and whether any network path is usable.
    void setNetworkAllowed(std::function<bool()> allowed) { networkAllowed_ = std::move(allowed); }
    void setNetworkAvailable(std::function<bool()> available) { networkAvailable_ = std::move(available); }
    // Whether live streaming streams the recording now; such a recording is left to its lane.
    void setIsStreaming(std::function<bool(const UUID&)> streaming) { isStreaming_ = std::move(streaming); }
    // Told every manifest that delivery changed in the store.
    void setOnManifest(std::function<void(const RecordingManifest&)> handler) { onManifest_ = std::move(handler); }
    // Told when the service no longer accepts the account (or the account changed under a pass).
    void setOnAccessRevoked(std::function<void()> handler) { onAccessRevoked_ = std::move(handler); }
    // Told when no pass runs and none is pending.
    void setOnIdle(std::function<void()> handler) { onIdle_ = std::move(handler); }

    // Starts a task on the loop that runs the recording's delivery once.
    void kick(const UUID& recording);
    // Delivers the recording once, or notes that it must be delivered once more after the pass under way.
    // Never fails. `allowMobileData` lets the pass use any available network and lifts the Wi-Fi-only limit.
    Task<void> run(UUID recording, bool allowMobileData);
    // The person's "Retry upload": delivers the recording once as run() does, except that where the service no
    // longer has the recording (deleted there, or forgotten by a service that lost its state) it is made there
    // again and all its audio goes to the new one. No other pass makes a recording again: one deleted on the
    // service stays deleted until the person asks for it. A pass under way takes the retry in its repetition.
    Task<void> retry(UUID recording);
    // Makes every pass under way end without effect and forgets what passes learned.
    void cancelAll();
    // While this computer discards or deletes the recording (`alone` true): a pass under way ends before its next
    // request, with no effect, and no pass starts; false takes it up again (a discard that did not happen).
    void leaveAlone(const UUID& recording, bool alone);

    bool isRunning(const UUID& recording) const { return running_.contains(recording); }
    bool isIdle() const { return running_.empty() && again_.empty(); }

    // Recordings whose delivery waits for the network, and for the live-first gate to open.
    const ObservableValue<std::set<UUID>>& waitingForNetwork() const { return waitingForNetwork_; }
    const ObservableValue<std::set<UUID>>& waitingForLive() const { return waitingForLive_; }
    // Recordings whose last pass found that the service no longer has them (also in waitingForNetwork); a pass
    // that ends normally takes its recording out.
    const ObservableValue<std::set<UUID>>& goneFromService() const { return goneFromService_; }

    // What passes learned (for tests).
    const std::set<UUID>& trusted() const { return trusted_; }
    const std::map<UUID, std::int64_t>& writerEpochs() const { return writerEpochs_; }
    std::uint64_t generation() const { return generation_; }

private:
    friend class testing::LiveDeliveryStage;
    struct Pass;

    LiveDelivery(ServiceClient service, std::shared_ptr<RecordingStoreAccess> recorder,
                 std::shared_ptr<RangeTransfer> transfer, std::shared_ptr<LiveFirst> liveFirst, Executor& loop);

    // `askedIn`: the generation the pass was asked for in; a pass asked for before the last cancel does not run.
    static Task<void> runOn(std::shared_ptr<LiveDelivery> self, UUID id, bool allowMobileData,
                            std::optional<std::uint64_t> askedIn = std::nullopt);
    static Task<void> deliver(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    static Task<void> react(std::shared_ptr<LiveDelivery> self, UUID id, std::exception_ptr failure);
    void finish(const UUID& id);
    void ensureCurrent(const Pass& pass) const;
    bool networkFor(const Pass& pass) const;
    void mark(ObservableValue<std::set<UUID>>& set, const UUID& id, bool in);

    // The checkpoint step: posts live checkpoints until nothing new is left to tell.
    static Task<void> postCheckpoints(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    // The checkpoint step, when ranges became durable since the last one.
    static Task<void> tellDurable(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    // Reads the service's coverage and takes in its writer epoch.
    static Task<RemoteCoverage> refreshCoverage(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    // The pass's first coverage. On a retry the person asked for, a service that no longer has the recording gets
    // it made again, and the pass sends all its audio to the new one.
    static Task<RemoteCoverage> firstCoverage(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    static Task<void> remakeLost(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    // Runs a store step and gives back the manifest as stored.
    Task<RecordingManifest> stored(std::function<RecordingManifest(RecordingStore&)> step) const;
    static Task<void> recordFailure(std::shared_ptr<LiveDelivery> self, UUID id, std::string code);
    static Task<void> sendRange(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass, AudioRange range,
                                Bytes audio);
    // Starts writing the receipts and the checkpoint acknowledgement the pass gathered (see receiptsWritten).
    static Task<void> flushReceipts(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass);
    // The write: stores them, makes the stored manifest the pass's and tells it.
    static Task<void> writeReceipts(std::shared_ptr<LiveDelivery> self, std::shared_ptr<Pass> pass,
                                    std::set<UUID> receipts, std::optional<LiveCheckpointMark> mark);
    // Waits for the write under way, if any; its failure is the caller's.
    static Task<void> receiptsWritten(std::shared_ptr<Pass> pass);

    ServiceClient service_;
    std::shared_ptr<RecordingStoreAccess> recorder_;
    std::shared_ptr<RangeTransfer> transfer_;
    std::shared_ptr<LiveFirst> liveFirst_;
    Executor& loop_;
    std::set<UUID> running_;
    std::set<UUID> again_;
    std::set<UUID> retryAsked_;  // the person's retries that no pass has taken up yet
    std::set<UUID> leftAlone_;   // leaveAlone
    std::map<UUID, bool> pausedAcknowledged_;
    std::set<UUID> trusted_;
    std::map<UUID, std::int64_t> writerEpochs_;
    std::uint64_t generation_ = 0;
    std::function<std::optional<Context>()> context_ = [] { return std::optional<Context>(); };
    std::function<bool()> networkAllowed_ = [] { return false; };
    std::function<bool()> networkAvailable_ = [] { return false; };
    std::function<bool(const UUID&)> isStreaming_ = [](const UUID&) { return false; };
    std::function<void(const RecordingManifest&)> onManifest_ = [](const RecordingManifest&) {};
    std::function<void()> onAccessRevoked_ = [] {};
    std::function<void()> onIdle_ = [] {};
    ObservableValue<std::set<UUID>> waitingForNetwork_;
    ObservableValue<std::set<UUID>> waitingForLive_;
    ObservableValue<std::set<UUID>> goneFromService_;
};

// The store steps of a delivery, each over the open store; every one returns the manifest as stored.
namespace livedelivery {
RecordingManifest storeWriterEpoch(RecordingStore& store, const UUID& id, std::int64_t epoch);
RecordingManifest storeCheckpointMark(RecordingStore& store, const UUID& id, LiveCheckpointMark mark);
RecordingManifest storeRangeReceipt(RecordingStore& store, const UUID& id, const UUID& rangeID);
// Several receipts in one journal write, then the acknowledged checkpoint when given (one more write).
RecordingManifest storeRangeReceipts(RecordingStore& store, const UUID& id, const std::set<UUID>& rangeIDs,
                                     std::optional<LiveCheckpointMark> mark);
// Applies the service's coverage: every range it names that is local must match the local one (id, digest,
// start, end), else RecordingError::conflictingReceipt; ranges that are not local are ignored.
RecordingManifest storeCoverage(RecordingStore& store, const UUID& id, const RemoteCoverage& coverage);
RecordingManifest clearCreditWait(RecordingStore& store, const UUID& id);
RecordingManifest markNoCredit(RecordingStore& store, const UUID& id);
}  // namespace livedelivery

}  // namespace orvan

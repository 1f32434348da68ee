#pragma once

// Sends the stored audio of finished recordings that were not captured live: per recording it creates the
// recording on the service, binds it, uploads the ranges the service does not hold durably (each after the
// live-first gate's turn), seals, asks once more for a transcription held back for credit, and writes the
// service's receipt into the store. One run works through a list and ends with one Outcome; it never throws.
//
// Used on the main loop only. A run holds the delivery's state, not the object, so the owner may let go of
// the delivery while a run waits; the run then goes on to its end with the callbacks it finds.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Error.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class LiveFirst;
class RangeTransfer;
class RecordingStoreAccess;

class UploadDelivery {
public:
    // The account a run sends for.
    struct Context {
        std::string token;
        Identity identity;
        std::string nativeAuthorization;
        TimePoint authorizationUntil;
    };

    // The service answered the create request with 409 and no code of its own.
    class CreateConflict : public Error {
    public:
        CreateConflict() : Error("the service refused to create the recording (409)") {}
    };

    // The one result of a run.
    struct Outcome {
        enum class Kind { delivered, failed, insufficientCredit, seatRequired, unauthorized, interrupted };

        Kind kind = Kind::delivered;
        bool waitingForCredit = false;  // delivered: the service still held one recording back for credit
        std::exception_ptr error;       // failed: the error as it was raised

        static Outcome delivered(bool waitingForCredit) { return {Kind::delivered, waitingForCredit, nullptr}; }
        static Outcome failed(std::exception_ptr error) { return {Kind::failed, false, std::move(error)}; }
        static Outcome of(Kind kind) { return {kind, false, nullptr}; }
    };

    using ManifestHandler = std::function<void(const RecordingManifest&)>;
    using ConfirmedHandler = std::function<void(const UUID& recording, const std::set<UUID>& ranges, bool first)>;
    using ExtrasProvider = std::function<nlohmann::json(const RecordingManifest&)>;

    UploadDelivery(ServiceClient service, std::shared_ptr<RecordingStoreAccess> recorder,
                   std::shared_ptr<RangeTransfer> transfer, std::shared_ptr<LiveFirst> liveFirst);

    // Whether a recording waits for upload: not deleted, audio kept, stopped, not live, not offline unless
    // queued for transcription, with ranges, and not confirmed complete by the service.
    static bool eligible(const RecordingManifest& manifest);

    // Delivers every eligible recording of `manifests` in order; `stillValid` is asked after every wait.
    Task<Outcome> run(std::vector<RecordingManifest> manifests, Context context, std::function<bool()> stillValid);

    // The recording a run delivers now.
    std::optional<UUID> current() const { return state_->current; }

    // Told the manifests a run gets back from the store after binding, after the receipt and after marking
    // a recording as waiting for credit.
    void setOnManifest(ManifestHandler handler) { state_->onManifest = std::move(handler); }
    // Told the ranges the service holds durably: every one of the first coverage (flag true), then each range
    // as its upload is confirmed (flag false).
    void setOnConfirmed(ConfirmedHandler handler) { state_->onConfirmed = std::move(handler); }
    // The extra fields of a recording's create request.
    void setCreateExtras(ExtrasProvider provider) { state_->createExtras = std::move(provider); }
    // Whether the person deleted the service recording of that id on the account: a recording bound to one is
    // never created there again.
    void setDeletedOnAccount(std::function<bool(const UUID& serverID)> deleted) {
        state_->deletedOnAccount = std::move(deleted);
    }

private:
    struct State {
        ServiceClient service;
        std::shared_ptr<RecordingStoreAccess> recorder;
        std::shared_ptr<RangeTransfer> transfer;
        std::shared_ptr<LiveFirst> liveFirst;
        ManifestHandler onManifest;
        ConfirmedHandler onConfirmed;
        std::optional<UUID> current;
        ExtrasProvider createExtras;
        std::function<bool(const UUID&)> deletedOnAccount;
    };
    struct Run;

    static Task<Outcome> runOn(std::shared_ptr<State> state, std::vector<RecordingManifest> manifests, Context context,
                               std::function<bool()> stillValid);
    static Task<void> deliverOne(std::shared_ptr<State> state, std::shared_ptr<Run> run, RecordingManifest manifest);
    static Task<Outcome> outcomeOf(std::shared_ptr<State> state, std::shared_ptr<Run> run, std::exception_ptr error);

    std::shared_ptr<State> state_;
};

}  // namespace orvan

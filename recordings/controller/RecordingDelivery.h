#pragma once

// A recording's delivery as its page, its preview's card and the settings read it: what this computer knows of
// it (its delivery steps, the line of its waiting audio, why its capture stopped, the uploads' states), the
// service's report of it, the access that report was read under, and what the page's actions are loaded with.
// Main thread only.

#include <map>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "core/jobs/DeliverySteps.h"
#include "recordings/capture/UploadQueue.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class ServiceClient;

// Why a capture stopped: a status-text key and its parameters.
struct RecorderStop {
    std::string key;
    std::map<std::string, std::string> params;
    bool operator==(const RecorderStop&) const = default;
};

class RecordingDelivery {
public:
    // The one line of a recording's audio delivery and its text: for audio not sent yet, or waiting for an
    // upload slot; none otherwise.
    struct DeliveryLine {
        DeliverySteps::Step step;
        std::string text;
        bool operator==(const DeliveryLine&) const = default;
    };

    virtual ~RecordingDelivery() = default;

    // What this computer knows of a recording's delivery, for its delivery steps.
    virtual DeliverySteps::Local localStatus(const RecordingManifest& m) const = 0;
    virtual std::optional<DeliveryLine> audioDeliveryLine(const RecordingManifest& m) const = 0;
    // Live delivery's last pass of the recording found that the service no longer has it.
    virtual bool goneFromService(const RecordingManifest& m) const = 0;
    // Why each recording's capture stopped, by recording.
    virtual const ObservableValue<std::map<UUID, RecorderStop>>& stops() const = 0;
    // Each upload's state in the upload queue, by recording.
    virtual const ObservableValue<std::map<UUID, UploadQueue::State>>& uploadStates() const = 0;

    // The service's delivery report of the recording with that server id; none without a valid grant, on any
    // failure or when the reply has none. Never fails.
    virtual Task<std::optional<DeliverySteps::Server>> loadDeliverySteps(UUID serverID) const = 0;
    // When the valid access was confirmed (none without one): a report read before another confirmation is
    // read again.
    virtual std::optional<TimePoint> accessConfirmedAt() const = 0;
    // This computer's device id on the account, none until it has one.
    virtual const std::optional<std::string>& deviceID() const = 0;
    // The service and the account's token the page's actions load with.
    virtual const ServiceClient& service() const = 0;
    virtual const std::optional<std::string>& token() const = 0;
    // The clock the controller reads time from (the main loop's).
    virtual Clock& clock() const = 0;
};

}  // namespace orvan

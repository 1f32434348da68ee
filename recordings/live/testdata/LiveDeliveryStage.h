#pragma once

// Sets which recordings live delivery reports waiting, for tests that need a wait only a pass over the service
// would make. Observers are told as by the passes' own marks. The app changes delivery through its operations
// only.

#include <set>
#include <utility>

#include "recordings/live/LiveDelivery.h"

namespace orvan::testing {

class LiveDeliveryStage {
public:
    explicit LiveDeliveryStage(LiveDelivery& delivery) : delivery_(delivery) {}

    LiveDeliveryStage& waitingForNetwork(std::set<UUID> recordings) {
        delivery_.waitingForNetwork_.set(std::move(recordings));
        return *this;
    }
    LiveDeliveryStage& waitingForLive(std::set<UUID> recordings) {
        delivery_.waitingForLive_.set(std::move(recordings));
        return *this;
    }

private:
    LiveDelivery& delivery_;
};

}  // namespace orvan::testing

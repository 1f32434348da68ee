#pragma once

// What the runner needs of the platform client: one event stream per step, under an access that the app
// handed over for that step.

#include <functional>
#include <memory>
#include <string>

#include "worker/ai/access.h"
#include "worker/canonical_json.h"
#include "worker/measurements.h"

namespace orvan::worker {

class Platform {
public:
    virtual ~Platform() = default;
    // Runs the events operation and calls `each` for every event until it returns false or the stream ends.
    virtual void events(const std::string& provider, Access& access, const std::string& model, const Value& request,
                        const std::function<bool(const StreamEvent&)>& each) = 0;
};

}  // namespace orvan::worker

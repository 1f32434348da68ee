#pragma once

// What the runner needs of the platform client: one event stream per step, under an access that the app
// handed over for that step.

#include <functional>
#include <memory>
#include <string>

#include "worker/canonical_json.h"
#include "worker/measurements.h"

namespace orvan::worker {

// The app's access for one step, with the two local entries that never leave the process.
struct Access {
    Value value;                                           // access_token, run_id, operation_id, ...
    std::function<Value()> refresh;                        // one more dispatch exchange for the same step
    std::function<void(const std::string&)> on_operation;  // a new operation id became known
};

class Platform {
public:
    virtual ~Platform() = default;
    // Runs the events operation and calls `each` for every event until it returns false or the stream ends.
    virtual void events(const std::string& provider, Access& access, const std::string& model, const Value& request,
                        const std::function<bool(const StreamEvent&)>& each) = 0;
};

// The built-in production address, used when the start packet names none.
inline constexpr const char* kProductionPlatformURL = "https://platform.orvan.app";

// The platform address rule: https, or http to a loopback host only.
bool platform_address_allowed(const std::string& url);

}  // namespace orvan::worker

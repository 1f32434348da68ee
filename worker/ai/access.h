#pragma once

// The access of one platform step: the app's object (access_token, run_id, source_id, feature, operation_id,
// after) or a plain token text, plus the two local entries that never leave the process.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace orvan::worker {

// What the app side does for an access: hand out a fresh one for the same step after a sign-in failure, and
// take note of a newly created operation. The pipe runner implements it over its dispatch packets.
class AccessDispatch {
public:
    virtual ~AccessDispatch() = default;
    virtual nlohmann::ordered_json refresh_access() = 0;
    virtual void remember(const std::string& operation_id) = 0;
};

struct Access {
    nlohmann::ordered_json value;
    std::function<nlohmann::ordered_json()> refresh;       // one more dispatch exchange for the same step
    std::function<void(const std::string&)> on_operation;  // a new operation id became known

    // An access whose callbacks go to `dispatch`, which the access keeps alive.
    static Access through(nlohmann::ordered_json value, std::shared_ptr<AccessDispatch> dispatch);
};

}  // namespace orvan::worker

#pragma once

// The actions interface of the account backend: list, read, make, edit, copy, reset, duplicate and delete
// an action, and set the person's own preference on one. The operations are members of OrvanBackend
// (declared there); this header holds the per-call context and the id rule.

#include <optional>
#include <string>
#include <string_view>

#include "core/actions/AccountAction.h"
#include "core/service/OrvanBackend.h"

namespace orvan {

// Who calls: the device's token (sent as the bearer token) and its id in the account ("X-Orvan-Device",
// only when present).
struct OrvanBackend::ActionCaller {
    std::string deviceToken;
    std::optional<std::string> deviceID;
    bool operator==(const ActionCaller&) const = default;
};

namespace ActionsAPI {
// Whether an action id may go into a path: 1 to 120 of [A-Za-z0-9._-], not beginning with ".".
bool isValidActionID(std::string_view id);
}  // namespace ActionsAPI

}  // namespace orvan

#pragma once

// The local backend's account actions ("/api/v2/actions"): a list seeded with two of the service's own
// actions, and the calls that list, read, make, edit (with revision conflicts), copy, reset, duplicate,
// delete an action and set the person's preference on one. Idempotent replays are the fixture's (it answers
// a repeated Idempotency-Key with the first reply). Not thread-safe: the fixture calls it under its lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvan::testing {

class LocalBackendActions {
public:
    LocalBackendActions();

    // The status and body of the reply (a null body: no body). `parts` are the path's segments after
    // "api/v2/actions".
    std::pair<int, nlohmann::json> handle(const std::string& method, const std::vector<std::string>& parts,
                                          const nlohmann::json& body, const std::optional<std::string>& place);
    // The action `id` as another device changes it: a new description and the next revision. None when there is
    // no such action.
    std::optional<nlohmann::json> changeElsewhere(const std::string& id);

private:
    std::pair<int, nlohmann::json> create(const nlohmann::json& body);
    std::pair<int, nlohmann::json> edit(nlohmann::json& action, const nlohmann::json& body);
    std::pair<int, nlohmann::json> preference(nlohmann::json& action, const nlohmann::json& body);
    std::optional<std::pair<int, nlohmann::json>> refuseFields(const nlohmann::json& fields, const std::string& place,
                                                               const std::string& self);
    nlohmann::json* find(const std::string& id);
    std::string newID();

    std::vector<nlohmann::json> actions_;           // listed, in order
    std::map<std::string, nlohmann::json> hidden_;  // originals replaced by the person's copies
    std::int64_t next_ = 1;
};

}  // namespace orvan::testing

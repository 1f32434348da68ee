#pragma once

// The local backend's recordings service, home side: its guidance flags ("api/v1/guidance" GET and PUT,
// "guidance/whats-new/claim" and "guidance/reset", told from the account backend's tips guidance on the same
// path by the "X-Parvels-Library-Scope" header every call of the recordings client carries), and the account's
// credit, monthly limits and usage report ("api/v1/credit", "credit/limits", "usage/report").
//
// Guidance: one record with a generation. A PUT, claim or reset naming another generation is refused with 409
// "guidance_generation_conflict"; a PUT unites the sets (tip names are kept as sent, known or not) and keeps the
// later "last_shown_at"; a claim wins once per release newer than the record's "last_whats_new_version"; a reset
// starts the next generation with nothing marked. Credit: a fixed picture unless the script gives its own. The
// report groups the account's usage by "group_by" ("usage_type", "model" or "person") and needs "tz".
// Refusals carry {"detail": {"code"}}. The script's "home" part can deny paths to the person's role:
// {"denied": ["usage/report", "guidance/whats-new/claim", ...]} answers them 403 "insufficient_role"; and
// replace the bodies: {"credit": {...}, "limits": {...}}. A script's "service_replies" for these paths win.
//
// Not thread-safe: the fixture calls it under its lock.

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

class LocalBackendHome {
public:
    struct Reply {
        int status = 200;
        nlohmann::json body;
    };

    LocalBackendHome();

    // Whether this object answers the request (its path's segments, "api" first).
    static bool serves(const LoopbackRequest& request, const std::vector<std::string>& parts);
    Reply handle(const LoopbackRequest& request, const std::vector<std::string>& parts);
    void useScript(const nlohmann::json& script);

    // Another device resets the guidance: the next generation, nothing marked.
    void resetGuidanceElsewhere();
    // {"guidance": the record, "claims": the claims taken, in order ({"version", "claimed"})}.
    nlohmann::json record() const;

private:
    Reply guidance(const LoopbackRequest& request, const std::string& path);
    Reply report(const LoopbackRequest& request) const;

    nlohmann::json guidance_;
    nlohmann::json claims_ = nlohmann::json::array();
    nlohmann::json credit_;
    nlohmann::json limits_;
    std::set<std::string> denied_;
};

}  // namespace orvan::testing

#pragma once

// The activity model over fake sources on a manual clock, with a key map over in-memory defaults: the world the
// Activity page's tests and snapshots run in. Header-only.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/windows/FakeActivitySources.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/activity/ActivityModel.h"

namespace orvan {

struct ActivityWorld {
    ManualClock clock;
    RunLoop loop{clock};
    FakeActivitySources sources;
    ActivityModel model{loop, clock, sources};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    OrvanKeyMap keys{*defaults};

    ActivityWorld() = default;
    ActivityWorld(const ActivityWorld&) = delete;
    ActivityWorld& operator=(const ActivityWorld&) = delete;
    ~ActivityWorld() {
        model.reset();
        loop.runUntilIdle();
    }

    // A research job of the service's list, titled "Market <id>", with `extra` over it.
    static nlohmann::json job(std::string id, std::string state, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json j = {
            {"id", id}, {"state", std::move(state)}, {"kind", "research"}, {"subject", {{"title", "Market " + id}}}};
        j.update(extra);
        return j;
    }
    // The service lists `items` (an array of jobs), and the model reads the list now.
    void load(nlohmann::json items) {
        sources.reply("api/v1/activity/jobs", nlohmann::json{{"items", std::move(items)}});
        model.startRefresh();
        loop.runUntilIdle();
    }
    // One upload of this computer, running, and two server jobs: "run", running, and "bad", which needs attention.
    void mixed() {
        sources.work.importing =
            ActivityLocalWork::Import{.id = UUID::random(), .name = "Interview.m4a", .fraction = 0.43};
        load(nlohmann::json::array(
            {job("run", "running",
                 {{"last_progress_at", FakeActivitySources::isoTime(clock.wallNow())},
                  {"subject", {{"kind", "canvas"}, {"id", "cv"}, {"canvas_id", "cv"}, {"title", "Market scan"}}}}),
             job("bad", "needs_attention")}));
    }
};

}  // namespace orvan

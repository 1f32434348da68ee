#pragma once

// Test helpers for scenes: a host that records what scenes ask of it, and services on a manual clock.

#include <memory>
#include <vector>

#include "base/UUID.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "windows/scene/WindowScene.h"

namespace orvan::testing {

struct RecordingHost final : SceneHost {
    std::vector<UUID> broughtForward;
    std::vector<UUID> placesChanged;
    std::vector<UUID> shownChanges;
    void bringForward(WindowScene& scene) override { broughtForward.push_back(scene.id()); }
    void shownChanged(WindowScene& scene) override { shownChanges.push_back(scene.id()); }
    void placeChanged(WindowScene& scene) override { placesChanged.push_back(scene.id()); }
};

struct SceneFixture {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    RecordingHost host;

    SceneServices services() {
        SceneServices s;
        s.loop = &loop;
        s.defaults = defaults.get();
        s.host = &host;
        return s;
    }
};

}  // namespace orvan::testing

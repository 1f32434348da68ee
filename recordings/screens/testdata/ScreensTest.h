#pragma once

// The ground of the recording screens' tests: the controller's fixture with its `now` staged, the window's
// navigation and the recordings the tests list.

#include <chrono>
#include <string>

#include "recordings/controller/testdata/ControllerTestFixture.h"
#include "windows/scene/MainNavigation.h"

namespace orvan::testing {

class ScreensTest : public ControllerTest {
protected:
    ScreensTest() { stage().now(clock.wallNow()); }

    // A recording of this account's identity, made `minutesAgo` before now.
    RecordingManifest manifest(std::string title, CaptureState capture, double minutesAgo = 5) {
        RecordingManifest m;
        m.id = UUID::random();
        m.identity = identity;
        m.title = std::move(title);
        m.capture = capture;
        m.createdAt = clock.wallNow() - std::chrono::seconds(static_cast<int>(minutesAgo * 60));
        return m;
    }

    MainNavigation navigation;
};

}  // namespace orvan::testing

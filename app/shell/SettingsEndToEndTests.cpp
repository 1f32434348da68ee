// The account's settings through the app's own wiring against the local backend fixture: another device's
// save reaches this computer on the account stream, and the settings load again.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "app/settings/SettingsModule.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "windows/settings/SettingsModel.h"

namespace orvan {
namespace {

using nlohmann::json;

struct SettingsEndToEndTest : testing::LocalBackendAppFixture {
    SettingsEndToEndTest() : LocalBackendAppFixture(json{{"name", "settings"}}) {}
};

TEST_F(SettingsEndToEndTest, AnotherDevicesSaveLoadsTheSettingsAgain) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    SettingsModel& settings = app->settings().accountSettings();
    ASSERT_TRUE(driveFor([&] { return !settings.settings().has_value() || settings.loading(); }));
    const std::size_t loads = local.requestsTo("GET", "/api/v1/settings");

    // The account stream reads from where the service stood when it connected: an event published before that
    // never reaches it. The event is published again while no load follows, as another device would save again.
    ASSERT_TRUE(driveFor([&] { return local.requestsTo("GET", "/api/v1/events") == 0; }));
    auto published = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(driveFor([&] {
        if (std::chrono::steady_clock::now() - published > std::chrono::seconds(5)) {
            local.publishAccountEvent("settings.changed", json{{"revision", 2}});
            published = std::chrono::steady_clock::now();
        }
        return local.requestsTo("GET", "/api/v1/settings") == loads;
    }));
    ASSERT_TRUE(driveFor([&] { return settings.loading(); }));
    EXPECT_TRUE(settings.settings().has_value());
}

}  // namespace
}  // namespace orvan

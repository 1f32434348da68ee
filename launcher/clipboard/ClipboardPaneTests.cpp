/*
 * Checks the text functions on their own against a fixed time, then a whole pane on top of a fake
 * account and clipboard. The pane is worked through clicks, accessibility actions and direct
 * calls, and the results are read from its accessors, the models and the requests sent. Requests
 * and replies need the stage's loop, so tests run it until idle before they look at what an action
 * led to.
 */
#include "launcher/clipboard/ClipboardPane.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "base/ByteCountText.h"
#include "launcher/clipboard/ClipboardPaneModel.h"
#include "tests/support/launcher/ClipboardFakes.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using Device = PlatformAccount::Device;

// Noon in UTC leaves room on both sides: three hours earlier is still the same day, and 72 hours
// earlier is plainly another date.
const TimePoint kNow = parseRFC3339("2026-12-17T12:00:00Z");

TEST(ClipboardPaneModelTest, DeviceLinesNamesAndUsage) {
    using namespace clipboard_pane;
    const Device phone{.id = "P", .platform = "ios", .name = "Phone", .lastSeenAt = kNow - 5min};
    // Fixes the arguments that stay the same, so each line below shows just the device and whether
    // it is this computer.
    const auto activity = [&](Device device, bool mine = false) {
        return deviceActivity(device, mine, kNow, "app.orvan.example", "en_US", "UTC");
    };
    EXPECT_EQ(activity(phone), "Orvan for iPhone · 5 min ago");
    EXPECT_EQ(activity(Device{.platform = "ios", .lastSeenAt = kNow - 30s}), "Orvan for iPhone · active now");
    // A last activity in the future, as when two clocks disagree, counts as now.
    EXPECT_EQ(activity(Device{.platform = "ios", .lastSeenAt = kNow + 5min}), "Orvan for iPhone · active now");
    EXPECT_EQ(activity(Device{.platform = "ios"}), "Orvan for iPhone");
    // 180 minutes is past the limit of 60, so the time of day is shown: 12:00 less 3 hours. The
    // character before AM is a narrow no-break space, and an ordinary space would not compare
    // equal.
    EXPECT_EQ(activity(Device{.platform = "ios", .lastSeenAt = kNow - 3h}), "Orvan for iPhone · 9:00\u202fAM");
    EXPECT_EQ(activity(Device{.platform = "ios", .lastSeenAt = kNow - 72h}), "Orvan for iPhone · Dec 14");
    // For this computer the last activity is ignored, even when it is three days old.
    EXPECT_EQ(activity(Device{.platform = "linux", .lastSeenAt = kNow - 72h}, true), "Orvan for Linux · active now");
    // With no last activity the label stands alone, and for the web that is the host name given
    // above.
    EXPECT_EQ(activity(Device{.platform = "web", .name = "Chrome"}), "app.orvan.example");
    // An extension shares the "Web" label but gets neither the host name nor, further down, the
    // "Web · " prefix in its title.
    EXPECT_EQ(activity(Device{.platform = "extension"}), "Web");
    EXPECT_EQ(activity(Device{.platform = "watchos"}), "watchos");
    EXPECT_EQ(deviceTitle(Device{.platform = "web", .name = "Chrome"}), "Web · Chrome");
    EXPECT_EQ(deviceTitle(Device{.platform = "extension", .name = "Ext"}), "Ext");
    EXPECT_EQ(deviceSymbol("watchos"), "globe");

    const std::vector<Device> devices{phone, Device{.id = "AbC", .platform = "linux", .name = "Desk"}};
    EXPECT_EQ(thisDevice(devices, std::string("abc"))->name, "Desk");
    // An id that is not in the list falls back to the host's name.
    EXPECT_EQ(thisComputerName(thisDevice(devices, std::string("zzz")), std::string("host")), "host");
    EXPECT_EQ(thisComputerName(std::nullopt, std::nullopt), "This computer");

    // The fields are bytes, items and limit, in that order: half of the limit, twice the limit,
    // then a limit of zero.
    EXPECT_DOUBLE_EQ(usageShare(ClipboardUsage{52428800, 37, 104857600}), 0.5);
    EXPECT_DOUBLE_EQ(usageShare(ClipboardUsage{200, 1, 100}), 1.0);
    EXPECT_DOUBLE_EQ(usageShare(ClipboardUsage{1, 1, 0}), 1.0);
    EXPECT_EQ(usageText(ClipboardUsage{52428800, 37, 104857600}),
              byteCountText(52428800) + " of " + byteCountText(104857600) +
                  " · the newest 100 MB are kept, older items go by themselves, on every device");
}

// Holds the stage and a pane built on it. The sources capture the fixture and read `devices` when
// called, so a test can fill the list after the pane exists and see it at the next render. The
// pane is declared after the stage because it keeps references to the stage's models.
class ClipboardPaneTest : public ::testing::Test {
protected:
    orvan::testing::FakeClipboardImages images;
    orvan::testing::ClipboardStage stage{&images};
    std::vector<Device> devices;
    int renames = 0;
    std::unique_ptr<ClipboardPane> pane;

    void SetUp() override {
        // Gives the history one item, so that clearing it has something to remove.
        stage.copyText("kept here");
        // The sources for managing, refreshing and observing devices are left out, so the pane
        // also has to work without them.
        pane =
            std::make_unique<ClipboardPane>(*stage.cloud, *stage.history,
                                            ClipboardPaneSources{.devices = [this] { return devices; },
                                                                 .thisDeviceID = [] { return std::string("DEV-MAC"); },
                                                                 .hostName = [] { return std::string("desk"); },
                                                                 .rename = [this] { ++renames; },
                                                                 .now = [] { return kNow; },
                                                                 .locale = "en_US",
                                                                 .timeZone = "UTC"});
    }
    // The pane goes first, while the models it refers to still exist; the loop then finishes what
    // is still queued.
    void TearDown() override {
        pane.reset();
        stage.loop.runUntilIdle();
    }
    // Counts the DELETE requests since the start of the test, so later checks expect a running
    // total. Each comparison adds 0 or 1.
    std::size_t clears() const {
        std::size_t n = 0;
        for (const auto& r : stage.account.transport->requests()) n += r.method == "DELETE";
        return n;
    }
};

TEST_F(ClipboardPaneTest, WithTheCloudOffOnlyTheLocalHistoryIsCleared) {
    EXPECT_FALSE(pane->cloudSwitch()->isOn());
    EXPECT_TRUE(pane->historySwitch()->isOn());
    // The pane is not shown in this test, so isVisible() would be false for every child.
    // isHidden() tells whether the widget itself was hidden.
    EXPECT_TRUE(pane->storageRow()->isHidden());
    EXPECT_TRUE(pane->devicesCard()->isHidden());
    EXPECT_FALSE(pane->clearAllButton()->isEnabled());
    EXPECT_EQ(pane->thisComputerText()->text(), "desk · how this computer is named on your other devices");

    pane->clearHereButton()->click();
    stage.loop.runUntilIdle();
    EXPECT_TRUE(stage.history->records().empty());
    EXPECT_EQ(clears(), 0u);
    // What is on the clipboard now does not come back.
    stage.history->capture();
    stage.loop.runUntilIdle();
    EXPECT_TRUE(stage.history->records().empty());

    pane->historySwitch()->click();
    EXPECT_FALSE(stage.history->enabled());
}

TEST_F(ClipboardPaneTest, WithTheCloudOnStorageDevicesAndClearingEverywhere) {
    // The reply is set before the switch is turned on, because that is what leads to the usage
    // being fetched.
    stage.usageJSON = R"({"items":37,"bytes":52428800,"limit_bytes":104857600})";
    // The first id differs in case from the "DEV-MAC" the source reports, and its last activity is
    // two days old; it must still be recognised and shown as active now.
    devices = {Device{.id = "dev-mac", .platform = "linux", .name = "Desk", .lastSeenAt = kNow - 48h},
               Device{.id = "p", .platform = "ios", .name = "Phone", .lastSeenAt = kNow - 5min}};
    // No device observer is set, so the new list is picked up by the render that the cloud
    // clipboard's change brings.
    pane->cloudSwitch()->click();
    stage.loop.runUntilIdle();
    EXPECT_TRUE(stage.cloud->enabled());
    EXPECT_FALSE(pane->storageRow()->isHidden());
    EXPECT_DOUBLE_EQ(pane->usageShare(), 0.5);
    EXPECT_FALSE(pane->devicesCard()->isHidden());
    const auto lines = pane->deviceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"Desk [this computer]", "Orvan for Linux · active now"}));
    EXPECT_EQ(lines[1].second, "Orvan for iPhone · 5 min ago");
    EXPECT_EQ(pane->thisComputerText()->text(), "Desk · how this computer is named on your other devices");

    ASSERT_TRUE(pane->clearAllButton()->isEnabled());
    pane->clearAllButton()->click();
    EXPECT_TRUE(pane->confirmingClearAll());
    // Answers the question directly instead of pressing the box's button. The check after it shows
    // that cancelling sends no DELETE.
    pane->cancelClearAll();
    stage.loop.runUntilIdle();
    EXPECT_EQ(clears(), 0u);
    pane->clearAllButton()->click();
    pane->confirmClearAll();
    stage.loop.runUntilIdle();
    ASSERT_EQ(clears(), 1u);
    EXPECT_EQ(stage.account.transport->lastRequest().url, "https://platform.example/v1/clipboard/items?device=all");
    EXPECT_EQ(stage.history->records().size(), 1u);  // the local history is not touched

    // One more DELETE, this time for a single device, brings the total to two.
    pane->clearHereButton()->click();
    stage.loop.runUntilIdle();
    EXPECT_EQ(clears(), 2u);
    EXPECT_EQ(stage.account.transport->lastRequest().url, "https://platform.example/v1/clipboard/items?device=dev-mac");
}

// Each switch tells its setting of every flip, also one no click made (a screen reader's toggle), and showing a
// setting changed elsewhere tells nothing back.
TEST_F(ClipboardPaneTest, EveryFlipOfASwitchReachesItsSetting) {
    // ASSERT_NE returns from this lambda and not from the test, and it needs a function returning
    // void. The checks that follow each call still run.
    const auto toggleByScreenReader = [](QWidget* widget) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(access, nullptr);
        ASSERT_NE(access->actionInterface(), nullptr);
        access->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    toggleByScreenReader(pane->historySwitch());
    EXPECT_FALSE(stage.history->enabled());
    EXPECT_FALSE(pane->historySwitch()->isOn());
    toggleByScreenReader(pane->cloudSwitch());
    stage.loop.runUntilIdle();
    EXPECT_TRUE(stage.cloud->enabled());
    EXPECT_TRUE(pane->cloudSwitch()->isOn());
    // A change made in code has to reach the setting as well, not just a user's action.
    pane->cloudSwitch()->setChecked(false);
    EXPECT_FALSE(stage.cloud->enabled());

    // The other direction: the setting changes first and the switch follows through render(). That
    // the history is still enabled shows that the switch wrote nothing different back.
    stage.history->setEnabled(true);
    EXPECT_TRUE(pane->historySwitch()->isOn());
    EXPECT_TRUE(stage.history->enabled());
    // An ordinary click still works after the switch was set quietly, and takes the setting from
    // on to off.
    QTest::mouseClick(pane->historySwitch(), Qt::LeftButton);
    EXPECT_FALSE(stage.history->enabled());
}

}  // namespace
}  // namespace orvan

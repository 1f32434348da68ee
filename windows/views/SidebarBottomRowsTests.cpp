/*
 * Checks the bottom rows at two levels: the badge logic and name helpers as plain functions, and
 * the widgets with real mouse clicks. Fakes stand behind the services, so a test sets their state
 * directly, sends a notice or presses, and then reads what was stored, performed or shown. The
 * widgets are shown first because visibility is part of what is tested.
 */
#include "windows/views/SidebarBottomRows.h"

#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/TextView.h"
#include "windows/scene/MainNavigation.h"

namespace orvan {
namespace {

using PhaseKind = UpdateBadge::Phase::Kind;
using Icon = UpdateButtonLook::Icon;

// Fills in a badge from the three inputs that decide the button's look; the version is the same
// throughout.
UpdateBadge badge(UpdateBadge::Phase phase, bool requested = false, std::optional<std::string> busy = {}) {
    UpdateBadge b;
    b.phase = phase;
    b.version = "2.1";
    b.installRequested = requested;
    b.busy = std::move(busy);
    return b;
}

TEST(UpdateButton, TheBadgeDecidesWhetherItShowsHowAndWhetherItTakesClicks) {
    struct Case {
        UpdateBadge badge;
        bool shown, enabled;
        Icon icon;
    };
    // Columns are the badge, then the expected shown, enabled and icon. The two downloads at 0.5
    // and 0.25 differ in the request: only the requested one is shown, with a ring.
    const Case cases[] = {
        {badge(PhaseKind::none), false, true, Icon::arrow},
        {badge(UpdateBadge::Phase::downloadingWith(0.5)), false, false, Icon::arrow},
        {badge(PhaseKind::available), true, true, Icon::arrow},
        {badge(PhaseKind::available, false, "the recording"), true, false, Icon::arrow},
        {badge(UpdateBadge::Phase::downloadingWith(0.25), true), true, false, Icon::ring},
        {badge(UpdateBadge::Phase::downloadingWith(std::nullopt), true), true, false, Icon::spinner},
        {badge(PhaseKind::ready), true, true, Icon::arrow},
        {badge(PhaseKind::installing), true, true, Icon::spinner},
        {badge(PhaseKind::installing, false, "the recording"), true, false, Icon::spinner},
    };
    for (const Case& c : cases) {
        const UpdateButtonLook look = UpdateButtonLook::of(c.badge);
        EXPECT_EQ(look.shown, c.shown) << c.badge.label();
        EXPECT_EQ(look.enabled, c.enabled) << c.badge.label();
        EXPECT_EQ(look.icon, c.icon) << c.badge.label();
        EXPECT_EQ(look.label, c.badge.label());
    }
    EXPECT_EQ(UpdateButtonLook::of(badge(UpdateBadge::Phase::downloadingWith(0.25), true)).progress, 0.25);
}

TEST(UpdateButton, APressRequestsTheUpdateOrStoresWhatHoldsItBack) {
    testing::FakeUpdates updates;
    updates.held = badge(PhaseKind::available);
    // When updating is not possible the press must leave no trace: neither a store nor an action,
    // even with an update available.
    updates.can = false;
    pressUpdate(updates);
    EXPECT_EQ(updates.stores, 0);
    EXPECT_TRUE(updates.performed.empty());

    updates.can = true;
    pressUpdate(updates);
    EXPECT_EQ(updates.held.phase, UpdateBadge::Phase::downloadingWith(std::nullopt));
    EXPECT_TRUE(updates.held.installRequested);
    EXPECT_EQ(updates.performed, (std::vector<UpdateBadge::Action>{UpdateBadge::Action::download}));

    // A press while busy keeps the phase and records the reason. The driver is still called, with
    // the action nothing.
    updates.held = badge(PhaseKind::ready);
    updates.busy = "the folder question";
    pressUpdate(updates);
    EXPECT_EQ(updates.held.phase, PhaseKind::ready);
    EXPECT_EQ(updates.held.busy, "the folder question");
    EXPECT_EQ(updates.performed.back(), UpdateBadge::Action::nothing);

    // The held badge still carries "the folder question" from the last press. This press goes
    // through only because pressUpdate overwrites that reason with the current, empty one before
    // the click.
    updates.busy.reset();
    pressUpdate(updates);
    EXPECT_EQ(updates.held.phase, PhaseKind::installing);
    EXPECT_EQ(updates.performed.back(), UpdateBadge::Action::install);
}

TEST(ProfileButton, NameAndInitial) {
    EXPECT_EQ(profileName("Ada", "ada@example.com"), "Ada");
    EXPECT_EQ(profileName("", "ada@example.com"), "");
    EXPECT_EQ(profileName(std::nullopt, "ada@example.com"), "ada@example.com");
    EXPECT_EQ(profileName(std::nullopt, std::nullopt), "You");
    EXPECT_EQ(profileInitial("ada"), "A");
    EXPECT_EQ(profileInitial(""), "");
    EXPECT_EQ(profileInitial("\u00e9mile"), "\u00c9");
    // The emoji is four code points joined into one grapheme, so it must come back whole; upper
    // case leaves it as it is.
    EXPECT_EQ(profileInitial("👩🏽‍💻 dev"), "👩🏽‍💻");
}

TEST(ProfileButton, AClickRunsTheHostsStepThenOpensTheAccountSettings) {
    std::vector<std::string> steps;
    ProfileButton button(
        "", [&] { steps.push_back("before"); }, [&] { steps.push_back("account"); });
    button.resize(200, 42);
    button.show();
    EXPECT_EQ(button.accessibleName(), ", Account settings");
    EXPECT_EQ(button.toolTip(), "Account settings");
    EXPECT_EQ(button.findChild<ProfileInitial*>("profileInitial")->initial(), "");
    // With no position given, QTest clicks the widget's centre, hence the explicit size above.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "account"}));
}

TEST(DiscoverRow, ThePillCountsNewTipsAndTheRowFollowsTheSection) {
    testing::SidebarFixture fixture;
    DiscoverRow row(fixture.scene->navigation(), fixture.sidebarServices());
    row.resize(220, 30);
    // newTips() reads isVisible(), which stays false for a child of a widget that is not shown.
    row.show();
    EXPECT_EQ(row.newTips(), "");
    fixture.discover.count = 1;
    // Setting the count alone changes nothing in the row; the notice is what makes it render.
    fixture.discover.changed.notify();
    EXPECT_EQ(row.newTips(), "1 new");

    auto* discover = row.findChild<SidebarRowButton*>("discover");
    EXPECT_FALSE(discover->selected());
    QTest::mouseClick(discover, Qt::LeftButton);
    EXPECT_EQ(fixture.scene->navigation().section(), MainNavigation::Section::discover);
    EXPECT_TRUE(discover->selected());

    // No update on offer: no update button at all.
    EXPECT_FALSE(row.findChild<QWidget*>("updateButton")->isVisible());
    // Storing the badge is enough here: the row hears of the change and shows the button without a
    // direct call to render().
    fixture.updates.setBadge(badge(PhaseKind::available));
    EXPECT_TRUE(row.findChild<QWidget*>("updateButton")->isVisible());
}

}  // namespace
}  // namespace orvan

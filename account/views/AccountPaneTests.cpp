/*
 * Checks the pane's texts and actions through the model with fake data, then once more through the
 * real widget. A test writes values into the fake source and settings and reads the model's texts
 * directly, since they are worked out from the current data at the time of asking. Renames and
 * refreshes run on the fixture's loop, so their effects are checked after loop.runUntilIdle().
 * Time moves when a test advances the manual clock, which lets a refresh stay pending for as long
 * as needed. The view test also calls settings.changed.notify(), because the widgets are redrawn
 * on a change notice.
 */
#include "account/views/AccountPaneModel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "account/views/AccountPaneView.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "tests/support/account/AccountViewFakes.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// The named child when it is of that type (the design widgets carry no meta-object of their own).
template <class T>
T* child(QWidget& view, const char* name) {
    // Null both when no child has the name and when it has another type. Callers dereference the
    // result directly, so a renamed widget shows up as a crash and not as a failed expectation.
    return dynamic_cast<T*>(view.findChild<QWidget*>(name));
}

using namespace std::chrono_literals;
using Access = PlatformAccount::Access;

// A name of nullopt stands for an account without a name, which the pane treats differently from
// one that has a name.
Access::Account account(std::string id, std::string kind, std::optional<std::string> name, std::string role) {
    Access::Account a;
    a.accountID = std::move(id);
    a.kind = std::move(kind);
    a.name = std::move(name);
    a.role = std::move(role);
    return a;
}

// The access's own account is fixed to acc-1. A listed account therefore matches it or not by the
// id a test gives it, as the team cases do with acc-1 and acc-2.
Access access(std::string plan, std::vector<Access::Account> accounts) {
    Access a;
    a.plan = std::move(plan);
    a.accountID = "acc-1";
    a.accounts = std::move(accounts);
    return a;
}

// Loaded, but with nothing beyond the id. Tests fill in the fields they need.
OrvanBackend::Me me() { return OrvanBackend::Me{.id = "u42"}; }

CachedSession cachedSession(std::optional<std::string> displayName, std::optional<std::string> email,
                            std::optional<std::string> deviceID = std::nullopt) {
    // The aggregate takes the e-mail before the display name, the reverse of this helper's
    // parameters. Both are optional strings, so a mix-up would still compile.
    return {"acme",
            "u42",
            std::move(email),
            std::move(displayName),
            *URL::parse("https://platform.test/"),
            std::move(deviceID)};
}

// Member order matters: the model's initializer refers to the clock's loop, the fakes, the
// counters and hostName, so they are declared before it and destroyed after it.
struct PaneTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    FakeAccountViewSource source;
    FakeAccountPaneSettings settings;
    std::vector<std::string> opened;
    int usageShown = 0;
    int signOuts = 0;
    // Read through a callback each time the model asks, so a test can change or clear it after the
    // model is built.
    std::optional<std::string> hostName = "studio";
    AccountPaneModel model{{source, settings, loop,
                            AccountPortalLinks{[] { return *URL::parse("https://portal.test/"); },
                                               [](std::string_view page) {
                                                   // The page name is appended to the portal's
                                                   // fragment, so the opened URL shows which page the
                                                   // model asked for.
                                                   return *URL::parse("https://portal.test/#/" + std::string(page));
                                               },
                                               [](bool) { return *URL::parse("https://portal.test/#/apps"); }},
                            [this](const URL& url) { opened.push_back(url.str()); },
                            [] { return std::string("1 h 5 min saved \u00b7 14 actions"); }, [this] { ++usageShown; },
                            [this] { ++signOuts; }, [this] { return hostName; }, "en_US", "UTC"}};

    // The destructor's body runs before the members go, so work still queued on the loop finds the
    // model and the fakes alive.
    ~PaneTest() override { loop.runUntilIdle(); }
};

TEST_F(PaneTest, NothingLoadedFallsBackEverywhere) {
    EXPECT_EQ(model.displayName(), "You");
    EXPECT_EQ(model.avatarLetter(), "Y");
    // The e-mail part is empty but the separator stays, hence the leading space and dot.
    EXPECT_EQ(model.headerSubtitle(), " \u00b7 Orvan Account");
    EXPECT_EQ(model.planText(), "\u2014");
    EXPECT_EQ(model.planTag(), std::nullopt);
    EXPECT_EQ(model.roleText(), "\u2014");
    EXPECT_EQ(model.creditText(), "Open your Orvan Account to see it");
    EXPECT_EQ(model.monthText(), "1 h 5 min saved \u00b7 14 actions \u00b7 usage lines in your Orvan Account");
    EXPECT_EQ(model.thisComputerText(), "studio \u00b7 devices are managed in your Orvan Account");
    // Without a device or a host name the text falls back to the generic words.
    hostName.reset();
    EXPECT_EQ(model.thisComputerText(), "This computer \u00b7 devices are managed in your Orvan Account");
}

TEST_F(PaneTest, IdentityComesFromTheProfileThenTheSession) {
    source.sessionValue = cachedSession("ana", "ana@example.org");
    settings.meValue = me();  // loaded, without a display name or e-mail
    EXPECT_EQ(model.displayName(), "ana");
    EXPECT_EQ(model.avatarLetter(), "A");
    EXPECT_EQ(model.email(), "ana@example.org");
    // With neither a profile name nor a session name, the e-mail serves as the display name.
    source.sessionValue = cachedSession(std::nullopt, "\u00e9lise@example.org");
    EXPECT_EQ(model.displayName(), "\u00e9lise@example.org");
    EXPECT_EQ(model.avatarLetter(), "\u00c9");
    settings.meValue->displayName = "";  // present though empty: it still counts
    // The profile's e-mail wins over the session's, which is still set here.
    settings.meValue->email = "work@example.org";
    EXPECT_EQ(model.displayName(), "");
    EXPECT_EQ(model.avatarLetter(), "");
    EXPECT_EQ(model.headerSubtitle(), "work@example.org \u00b7 Orvan Account");
}

TEST_F(PaneTest, PlanRoleAndCreditFollowAccessAndProfile) {
    // An empty me or access stands for data that hasn't loaded. The name is printed with a failed
    // expectation, to tell which row broke.
    struct Case {
        const char* name;
        std::optional<OrvanBackend::Me> me;
        std::optional<Access> access;
        std::string plan;
        std::optional<std::string> tag;
        std::string role;
        std::string credit;
    };
    auto teamAdmin = me();
    teamAdmin.role = "admin";
    auto teamFromProfile = me();
    teamFromProfile.plan = "team";
    teamFromProfile.team = OrvanBackend::Me::Team{.name = "Acme from profile"};
    const std::string openAccount = "Open your Orvan Account to see it";
    // The payer is the organization whose id equals the access's own account. In the first row two
    // accounts share acc-1, and the personal one comes first, yet "Acme" is chosen. In the second
    // row the organization is acc-2, so no payer is found, and tag and role stay empty. The
    // profile's team name fills in for a payer without a name, but not when access is absent: then
    // the plan is a bare "Team" and the credit text doesn't mention a team. The plan "solo" is
    // shown as "Personal".
    const std::vector<Case> cases = {
        {"team admin with a named payer", teamAdmin,
         access("team",
                {account("acc-1", "personal", "Me", "owner"), account("acc-1", "organization", "Acme", "admin")}),
         "Team \u00b7 Acme \u00b7 paid by the team", "Team admin",
         "Team admin \u2014 manages members, team Actions and billing",
         "Paid by Acme \u00b7 you don\u2019t see the team\u2019s balance"},
        {"team without a payer", std::nullopt, access("team", {account("acc-2", "organization", "Other", "member")}),
         "Team", std::nullopt, "\u2014", "Paid by your team \u00b7 you don\u2019t see the team\u2019s balance"},
        {"team payer without a name takes the profile's team", teamFromProfile,
         access("team", {account("acc-1", "organization", std::nullopt, "member")}),
         "Team \u00b7 Acme from profile \u00b7 paid by the team", "Team member",
         "Team member \u2014 the team\u2019s admin manages members, team Actions and billing",
         "Paid by your team \u00b7 you don\u2019t see the team\u2019s balance"},
        {"team known only from the profile", teamFromProfile, std::nullopt, "Team", std::nullopt, "\u2014",
         openAccount},
        {"personal owner", std::nullopt, access("personal", {account("acc-1", "personal", std::nullopt, "owner")}),
         "Personal", "Personal", "Owner \u2014 your personal account", openAccount},
        {"another role word", std::nullopt, access("solo", {account("acc-1", "personal", std::nullopt, "viewer")}),
         "Personal", std::nullopt, "\u2014", openAccount},
    };
    for (const Case& c : cases) {
        // Both values are overwritten on each pass, also with nullopt, so nothing carries over
        // from the row before.
        settings.meValue = c.me;
        settings.accessValue = c.access;
        EXPECT_EQ(model.planText(), c.plan) << c.name;
        EXPECT_EQ(model.planTag(), c.tag) << c.name;
        EXPECT_EQ(model.roleText(), c.role) << c.name;
        EXPECT_EQ(model.creditText(), c.credit) << c.name;
    }
}

TEST_F(PaneTest, WalletAmountsAreLocaleCurrency) {
    // The amount is the first number divided by the second: 1250 / 100 = 12.50. Both arrive as
    // strings and the currency code in lower case.
    settings.walletValue = PlatformAccount::Wallet{"1250", "100", "eur"};
    EXPECT_EQ(model.creditText(), "\u20ac12.50 available");
    // German puts a decimal comma and a no-break space before the sign. The locale is passed in
    // here, while the model above uses the fixture's en_US.
    EXPECT_EQ(walletCreditText({"1250", "100", "eur"}, "de_DE"), "12,50\u00a0\u20ac available");
    // A C or POSIX session (ICU's en_US_POSIX) reads it as an English one does.
    EXPECT_EQ(walletCreditText({"1250", "100", "eur"}, "en_US_POSIX"), "\u20ac12.50 available");
    // A zero divisor, units that aren't a number and a malformed currency code each lead to the
    // fallback text, not to a wrong amount or a failure.
    for (const PlatformAccount::Wallet& bad :
         {PlatformAccount::Wallet{"1250", "0", "eur"}, PlatformAccount::Wallet{"lots", "100", "eur"},
          PlatformAccount::Wallet{"1250", "100", "euros!"}}) {
        settings.walletValue = bad;
        EXPECT_EQ(model.creditText(), "Open your Orvan Account to see it") << bad.availableUnits << bad.currency;
    }
    // A team never shows an amount, even with a wallet at hand.
    settings.walletValue = PlatformAccount::Wallet{"1250", "100", "eur"};
    // The account list may be empty: the plan alone decides that no amount is shown.
    settings.accessValue = access("team", {});
    EXPECT_EQ(model.creditText(), "Paid by your team \u00b7 you don\u2019t see the team\u2019s balance");
}

TEST_F(PaneTest, ThisComputerIsTheDeviceOfTheSessionIgnoringCase) {
    // The session's id differs from the device's in case, DEV-7 against dev-7. The other device
    // comes first in the list, so taking the first entry would fail the test.
    source.sessionValue = cachedSession("ana", std::nullopt, "DEV-7");
    PlatformAccount::Device other{.id = "dev-1", .platform = "macos", .name = "laptop"};
    PlatformAccount::Device mine{.id = "dev-7", .platform = "macos", .name = "desk"};
    // Half an hour before midnight in UTC, so that the time zone can change the day.
    mine.createdAt = parseRFC3339("2026-03-12T23:30:00Z");
    settings.devicesValue = {other, mine};
    EXPECT_EQ(model.thisComputerText(),
              "desk \u00b7 registered Mar 12 \u00b7 devices are managed in your Orvan Account");
    // The locale sets the order of day and month, the zone sets the day: 23:30 UTC on 12 March is
    // 00:30 on 13 March in Berlin, which is one hour ahead then.
    EXPECT_EQ(registeredText(*mine.createdAt, "en_GB", "UTC"), "registered 12 Mar");
    EXPECT_EQ(registeredText(*mine.createdAt, "en_GB", "Europe/Berlin"), "registered 13 Mar");
    // Without a creation time the "registered" part is left out together with its separator.
    settings.devicesValue[1].createdAt.reset();
    EXPECT_EQ(model.thisComputerText(), "desk \u00b7 devices are managed in your Orvan Account");

    model.beginRename();
    EXPECT_EQ(model.name(), "desk");
    // Ends the editing begun above, so that the next beginRename() fills the name afresh from the
    // changed device list.
    model.disappeared();
    settings.devicesValue = {other};
    model.beginRename();
    EXPECT_EQ(model.name(), "");  // not among the devices: the field starts empty
    // The row's text still falls back to the host name, although the rename field doesn't.
    EXPECT_EQ(model.thisComputerText(), "studio \u00b7 devices are managed in your Orvan Account");
}

TEST_F(PaneTest, RenameCommitsTrimmedAndEndsEditingAtOnce) {
    model.beginRename();
    model.setName("  New desk \n");
    model.commitRename();
    // Checked before the loop runs: committing ends the editing by itself, without waiting for the
    // request.
    EXPECT_FALSE(model.renaming());
    model.beginRename();
    model.setName("   ");
    model.commitRename();
    model.commitRename();  // no longer editing: nothing more
    loop.runUntilIdle();
    // The settings model makes no request for an empty name; the pane passes it on as it is.
    EXPECT_EQ(settings.renames, (std::vector<std::string>{"New desk", ""}));

    // A rename is not tied to the pane: it runs on when the pane goes at once.
    {
        // The callbacks and links can be empty because renaming doesn't use them. This model is
        // destroyed at the closing brace, before the loop is run to idle, while the settings and
        // the loop live on.
        AccountPaneModel pane{{source, settings, loop, {}, {}, {}, {}, {}, {}, "en_US", "UTC"}};
        pane.beginRename();
        pane.setName("attic");
        pane.commitRename();
    }
    loop.runUntilIdle();
    EXPECT_EQ(settings.renames.back(), "attic");
}

TEST_F(PaneTest, LeavingCancelsTheRefreshAndEndsEditingWithoutARequest) {
    // Holds each refresh for an hour on the manual clock, so it is still under way when the pane
    // leaves.
    settings.refreshWait = [this] { return sleepFor(clock, 1h); };
    model.appeared();
    loop.runUntilIdle();
    EXPECT_EQ(settings.refreshes, 1);
    model.beginRename();
    model.setName("unsent");
    model.disappeared();
    loop.runUntilIdle();
    EXPECT_FALSE(model.renaming());
    EXPECT_EQ(model.name(), "");
    EXPECT_TRUE(settings.renames.empty());
    // Goes past the one-hour wait: a refresh that had survived disappeared() would end now and be
    // counted.
    clock.advance(2h);
    loop.runUntilIdle();
    EXPECT_EQ(settings.refreshesEnded, 0);  // cancelled, never finished

    // With no wait the next refresh can finish, which shows that the model works again after it
    // has left and come back.
    settings.refreshWait = nullptr;
    model.appeared();
    loop.runUntilIdle();
    EXPECT_EQ(settings.refreshesEnded, 1);
}

TEST_F(PaneTest, ActionsOpenPortalPagesUsageAndTheSignOutDialog) {
    model.openAccount();
    model.addCredit();
    model.showUsage();
    model.signOut();
    // The order follows the two calls: the account opens the settings page, adding credit the
    // credit page.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://portal.test/#/settings", "https://portal.test/#/credit"}));
    EXPECT_EQ(usageShown, 1);
    // The model just invokes the callback once.
    EXPECT_EQ(signOuts, 1);
}

TEST_F(PaneTest, ViewShowsTheModelAndRenamesThroughTheField) {
    source.sessionValue = cachedSession("ana", "ana@example.org", "dev-7");
    settings.devicesValue = {{.id = "dev-7", .platform = "macos", .name = "desk"}};
    AccountPaneView view(model);
    view.resize(600, 600);
    view.show();
    view.activateWindow();
    // Key clicks and the focus check further down need an active window, so the test stops here if
    // the window system doesn't grant one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    loop.runUntilIdle();
    EXPECT_EQ(settings.refreshes, 1);  // coming on screen refreshes
    EXPECT_EQ(child<ui::TextView>(view, "displayName")->text(), "ana");
    EXPECT_EQ(child<ui::OrvanCardRow>(view, "plan")->subtitleView()->text(), "\u2014");
    // The tag widget is created when there is a tag to show, so at this point it doesn't exist at
    // all.
    EXPECT_EQ(view.findChild<QWidget*>("tag"), nullptr);
    EXPECT_FALSE(view.findChild<QWidget*>("problem")->isVisible());

    // The settings model's data arrives.
    settings.accessValue = access("personal", {account("acc-1", "personal", std::nullopt, "owner")});
    // The view renders inside the notification, so the expectations follow without running the
    // loop.
    settings.changed.notify();
    EXPECT_EQ(child<ui::OrvanCardRow>(view, "plan")->subtitleView()->text(), "Personal");
    auto* tag = dynamic_cast<ui::OrvanTag*>(view.findChild<QWidget*>("tag"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->model().text, "Personal");

    auto* field = view.findChild<QLineEdit*>("name");
    EXPECT_FALSE(field->isVisible());
    QTest::mouseClick(view.findChild<QPushButton*>("rename"), Qt::LeftButton);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), "desk");
    // Typing replaces the selection. Otherwise the keys would be added to "desk".
    field->selectAll();
    QTest::keyClicks(field, " attic ");
    settings.changed.notify();  // a change arriving while typing keeps the field as it is
    EXPECT_EQ(field->text(), " attic ");
    // Return commits like the Save button, and the model trims " attic " to "attic" before it
    // reaches the settings.
    QTest::keyClick(field, Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_EQ(settings.renames, std::vector<std::string>{"attic"});
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(view.findChild<QPushButton*>("rename")->isVisible());
    // The keys stay on Rename (not on the next button, Sign out…).
    EXPECT_EQ(view.focusWidget(), view.findChild<QPushButton*>("rename"));

    settings.problemValue = "This computer couldn't be renamed. Check your connection and try again.";
    settings.changed.notify();
    EXPECT_TRUE(view.findChild<QWidget*>("problem")->isVisible());

    QTest::mouseClick(view.findChild<QPushButton*>("signOut"), Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);
    // Hiding tells the model that the pane has left, and the loop then settles what this ends
    // while the view still exists.
    view.hide();
    loop.runUntilIdle();
}

}  // namespace
}  // namespace orvan

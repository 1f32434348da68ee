/*
 * Checks the sign-in gate at three levels: the choice of content from plain inputs, the model that
 * carries out actions, and a real view driven by mouse and key events. The content tests build
 * SignInGateInputs by hand and compare what Content::of returns. The fixture tests set values on a
 * fake account and launcher, call notify() on the one that changed, and read the widgets back by
 * object name, so those names are part of what is tested. Pages are not opened but recorded as
 * addresses. The last test stands apart and reads a host name out of lines of assignments.
 */
#include "account/views/SignInGateModel.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "account/views/AccountViewDesktop.h"
#include "account/views/SignInGateView.h"
#include "tests/support/account/AccountViewFakes.h"
#include "tests/support/ui/WidgetCount.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// The named child when it is of that type (the design widgets carry no meta-object of their own).
template <class T>
T* partNamed(QWidget& view, const char* name) {
    // A missing child and a child of another type both give null, since dynamic_cast passes null
    // through.
    return dynamic_cast<T*>(view.findChild<QWidget*>(name));
}

using Content = SignInGateContent;
using Action = Content::Action;
using Kind = Content::Kind;

// The defaults mean no end, no failure, idle and not signed in, so a case spells out only what it
// is about. The recording note, portal host and computer name are not set here; tests that need
// them fill them in afterwards.
SignInGateInputs in(AccountPhase phase, std::optional<AccountEnd> ended = std::nullopt,
                    std::optional<SignInFailure> failure = std::nullopt, bool busy = false, bool signedIn = false) {
    SignInGateInputs inputs;
    inputs.phase = phase;
    inputs.ended = ended;
    inputs.failure = std::move(failure);
    inputs.busy = busy;
    inputs.signedIn = signedIn;
    return inputs;
}

// Keeps only the actions, in order, so a comparison covers which buttons there are and their order
// but not their labels, kinds or enabled states.
std::vector<Action> actions(const Content& c) {
    std::vector<Action> out;
    for (const auto& b : c.buttons) out.push_back(b.action);
    return out;
}

// Several cases set conflicting inputs together, so that the order of the rules shows. The second
// has both thisMacRemoved and notConnected and expects the hero about the removed computer, not
// the failure card. The spinner case has no end and no failure, and the same inputs with signedIn
// true give the welcome hero instead.
TEST(SignInGateContent, TheFirstRuleThatHoldsChoosesThePanel) {
    struct Case {
        const char* name;
        SignInGateInputs in;
        Kind kind;
        std::string title;
    };
    const auto failed = SignInFailure::failed("redeem_refused: 409");
    const std::vector<Case> cases = {
        {"signing in wins over an old end and failure",
         in(AccountPhase::signingIn, AccountEnd::thisMacRemoved, SignInFailure::notConnected(), true, false),
         Kind::card, "Signing in\u2026"},
        {"an end wins over a failure",
         in(AccountPhase::signedOut, AccountEnd::thisMacRemoved, SignInFailure::notConnected()), Kind::hero,
         "This computer was removed from your Orvan Account"},
        {"signed out everywhere", in(AccountPhase::signedOut, AccountEnd::signedOutEverywhere, std::nullopt),
         Kind::hero, "Signed out everywhere"},
        {"an ordinary end welcomes", in(AccountPhase::signedOut, AccountEnd::ended, failed), Kind::hero,
         "Welcome to Orvan"},
        {"a failure's reason is never shown", in(AccountPhase::signedOut, std::nullopt, failed), Kind::card,
         "Sign-in didn\u2019t finish"},
        {"busy and not signed in: the spinner", in(AccountPhase::restoring, std::nullopt, std::nullopt, true, false),
         Kind::spinner, ""},
        {"busy but signed in: welcome", in(AccountPhase::restoring, std::nullopt, std::nullopt, true, true), Kind::hero,
         "Welcome to Orvan"},
        {"restoring", in(AccountPhase::restoring), Kind::hero, "Welcome to Orvan"},
        {"signed out", in(AccountPhase::signedOut), Kind::hero, "Welcome to Orvan"},
    };
    // The case's name goes into each message, as the loop gives no other hint of which row failed.
    for (const Case& c : cases) {
        const Content content = Content::of(c.in);
        EXPECT_EQ(content.kind, c.kind) << c.name;
        EXPECT_EQ(content.title, c.title) << c.name;
    }
    // The failure was made with a reason text; the whole body is compared, so any part of that
    // reason showing up would fail here.
    EXPECT_EQ(Content::of(in(AccountPhase::signedOut, std::nullopt, failed)).body, "Try again.");
    // A recording that waits for the sign-in is named on every hero, not on a card that asks for something else.
    for (SignInGateInputs waiting : {in(AccountPhase::signedOut, AccountEnd::ended, std::nullopt),
                                     in(AccountPhase::signedOut, AccountEnd::signedOutEverywhere, std::nullopt),
                                     in(AccountPhase::signingIn)}) {
        // The body without the note is read first because it is the base of the comparison: a hero
        // must give that text, a space and the note, while the signing-in card must give it
        // unchanged. The loop variable is a copy, so the note does not carry over to the next
        // state.
        const std::string alone = Content::of(waiting).body;
        waiting.recordingNote = "A recording waits.";
        const Content content = Content::of(waiting);
        EXPECT_EQ(content.body, content.kind == Kind::hero ? alone + " A recording waits." : alone) << alone;
    }
}

// Pins the look of each failure. Among these rows only appNotConnected has two buttons, with
// openApps before signIn, and only cancelled uses the tertiary text tint.
TEST(SignInGateContent, FailureCardsHaveTheirIconsTintsAndButtons) {
    struct Case {
        SignInFailure failure;
        const char* icon;
        OrvanColor tint;
        std::vector<Action> actions;
    };
    const std::vector<Case> cases = {
        {SignInFailure::cancelled(), "xmark", OrvanColor::textTertiary, {Action::signIn}},
        {SignInFailure::notConnected(), "wifi.slash", OrvanColor::saffronText, {Action::signIn}},
        {SignInFailure::appNotConnected(), "link", OrvanColor::madderText, {Action::openApps, Action::signIn}},
        {SignInFailure::emailUnverified(), "exclamationmark.circle", OrvanColor::saffronText, {Action::signIn}},
        {SignInFailure::expired(), "exclamationmark.circle", OrvanColor::saffronText, {Action::signIn}},
        {SignInFailure::thisMacRemoved(), "exclamationmark.circle", OrvanColor::saffronText, {Action::signIn}},
        {SignInFailure::storage(), "exclamationmark.circle", OrvanColor::saffronText, {Action::signIn}},
    };
    for (const Case& c : cases) {
        // No end is passed, since an end would win over the failure and give a hero instead of a
        // card.
        const Content content = Content::of(in(AccountPhase::signedOut, std::nullopt, c.failure));
        EXPECT_EQ(content.kind, Kind::card);
        EXPECT_EQ(content.icon, c.icon) << content.title;
        EXPECT_EQ(content.tint, c.tint) << content.title;
        EXPECT_EQ(actions(content), c.actions) << content.title;
        EXPECT_FALSE(content.caravan);
    }
    // Signing in is a card too, but the one with the caravan strip. Its buttons are compared
    // whole, so label, kind, enabled state and action must all match. The single button is quiet,
    // which leaves Return no primary button to press on this panel.
    const Content signingIn = Content::of(in(AccountPhase::signingIn));
    EXPECT_EQ(signingIn.icon, "hourglass");
    EXPECT_EQ(signingIn.tint, OrvanColor::indigoText);
    EXPECT_TRUE(signingIn.caravan);
    EXPECT_EQ(signingIn.buttons,
              (std::vector<Content::Button>{{"Cancel", OrvanButtonKind::quiet, true, Action::cancel}}));
}

// Looks at each state twice, busy and then idle. While busy, a button must be enabled exactly when
// its action is not signIn; when idle, all of them must be.
TEST(SignInGateContent, BusyDisablesOnlyTheButtonsThatStartASignIn) {
    const std::vector<SignInGateInputs> states = {
        in(AccountPhase::signedOut, AccountEnd::thisMacRemoved, std::nullopt, true, true),
        in(AccountPhase::signedOut, AccountEnd::ended, std::nullopt, true, true),
        in(AccountPhase::signedOut, AccountEnd::signedOutEverywhere, std::nullopt, true, true),
        in(AccountPhase::signedOut, std::nullopt, SignInFailure::appNotConnected(), true, true),
        in(AccountPhase::signingIn, std::nullopt, std::nullopt, true, false),
    };
    int seen = 0;
    // The loop variable hides the in() helper inside the body, so further states have to be built
    // in the list above.
    for (const auto& in : states) {
        for (const auto& button : Content::of(in).buttons) {
            EXPECT_EQ(button.enabled, button.action != Action::signIn) << button.label;
            ++seen;
        }
        // Only busy differs in the copy, so a button still disabled here would owe that to
        // something else in the state.
        auto idle = in;
        idle.busy = false;
        for (const auto& button : Content::of(idle).buttons) EXPECT_TRUE(button.enabled) << button.label;
    }
    // Without the count the test would pass on empty button lists. The removed hero and the
    // appNotConnected card bring two buttons each and signing in brings one, which leaves three
    // for the other two heroes.
    EXPECT_EQ(seen, 8);
}

// Covers the texts that depend on the inputs: the computer's name in the body, the portal's host
// in the footer, and the footer's choice between three wordings.
TEST(SignInGateContent, TheRemovedHeroNamesThisComputerAndTheFooterFollowsTheEnd) {
    SignInGateInputs removed = in(AccountPhase::signedOut, AccountEnd::thisMacRemoved);
    removed.portalHost = "app.example.org";
    removed.computerName = "studio";
    const Content named = Content::of(removed);
    EXPECT_TRUE(named.body.starts_with("Someone removed \u201cstudio\u201d on the account page, so Orvan signed out"));
    EXPECT_EQ(actions(named), (std::vector<Action>{Action::signIn, Action::openAccount}));
    EXPECT_EQ(named.buttons[0].label, "Sign in again");
    EXPECT_EQ(named.footer, "The device list is at app.example.org \u2192 Settings \u2192 Devices.");
    // Without a name the sentence stays the same and the quotes hold the words "this computer".
    removed.computerName.reset();
    EXPECT_TRUE(Content::of(removed).body.starts_with("Someone removed \u201cthis computer\u201d on the account"));

    // Being signed out everywhere gives only the first sentence of the footer. An ordinary end and
    // a failure card give both sentences, and the removed hero above gives the way to the device
    // list instead.
    EXPECT_EQ(Content::of(in(AccountPhase::signedOut, AccountEnd::signedOutEverywhere)).footer,
              "Sign-in opens in your browser and comes back here.");
    const std::string full =
        "Sign-in opens in your browser and comes back here. Nothing on this computer is sent before you sign in.";
    EXPECT_EQ(Content::of(in(AccountPhase::signedOut, AccountEnd::ended)).footer, full);
    EXPECT_EQ(Content::of(in(AccountPhase::signedOut, std::nullopt, SignInFailure::expired())).footer, full);
    // The plain welcome offers create where the removed hero offers openAccount.
    EXPECT_EQ(actions(Content::of(in(AccountPhase::signedOut))), (std::vector<Action>{Action::signIn, Action::create}));
}

// Wires a real SignInGateModel to the fakes. Members are built from the top down and destroyed in
// reverse, so the model has to stay below account, launcher and opened, which it uses. A view made
// in a test body is gone before any of them.
struct GateTest : ::testing::Test {
    FakeAccountViewSource account;
    FakeGateLauncher launcher;
    std::vector<std::string> opened;
    SignInGateModel model{
        {account, launcher,
         AccountPortalLinks{
             [] { return *URL::parse("https://portal.test/"); },
             [](std::string_view page) { return *URL::parse("https://portal.test/#/" + std::string(page)); },
             [](bool team) {
                 // The two addresses differ so that a test can tell which apps page was asked for.
                 return *URL::parse(team ? "https://portal.test/#/team?tab=apps" : "https://portal.test/#/apps");
             }},
         [this](const URL& url) { opened.push_back(url.str()); }, [] { return std::optional<std::string>("studio"); },
         "portal.test"}};

    // With the account linked, a sign-in through the launcher is expected to land in
    // account.signIns, as the view tests check. The next test unlinks it to see the launcher's
    // part alone.
    GateTest() { launcher.account = &account; }
    // Panels replaced on a change go once the events are handled.
    ~GateTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// The recorded addresses are compared in order, so each action is tied to its own page: create to
// the portal's root, openAccount to the settings, openApps to the apps.
TEST_F(GateTest, ActionsOpenTheirPagesAndSignInGoesToTheLauncherState) {
    model.perform(Action::create);
    model.perform(Action::openAccount);
    model.perform(Action::openApps);
    // The flag is read when the action runs, not when the model is built: the same action now
    // opens the team's page.
    launcher.team = true;
    model.perform(Action::openApps);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://portal.test/", "https://portal.test/#/settings",
                                                "https://portal.test/#/apps", "https://portal.test/#/team?tab=apps"}));

    // The launcher state decides whether a sign-in starts; the gate never starts one on the account itself.
    launcher.account = nullptr;
    model.perform(Action::signIn);
    EXPECT_EQ(launcher.signIns, 1);
    EXPECT_TRUE(account.signIns.empty());
    // The launcher is still unlinked here, so this cancel reaches the account without passing
    // through it.
    model.perform(Action::cancel);
    EXPECT_EQ(account.cancels, 1);
}

// Takes one view through card, signing in, spinner and hero, each step starting from what the last
// one left. Children are looked up again after a change, because a replaced panel takes its
// buttons with it.
TEST_F(GateTest, ViewFollowsTheAccountAndItsButtonsAct) {
    // Set before the view is made, whose constructor renders once, so no notification is needed.
    account.failureValue = SignInFailure::appNotConnected();
    SignInGateView view(model);
    view.resize(720, 520);
    view.show();
    EXPECT_EQ(view.findChild<QWidget*>("title")->accessibleName(), "Orvan is not connected to your Orvan Account");
    QWidget* card = view.findChild<QWidget*>("card");
    // The least height follows from the card's layout: inset 16, title, gap 10, body, gap 10,
    // extra 2, button row 28, inset 16. That is 82 plus the two texts; a lower card would cut
    // something off.
    EXPECT_GE(card->height(), 16 + view.findChild<QWidget*>("title")->height() + 10 +
                                  view.findChild<QWidget*>("body")->height() + 10 + 2 + 28 + 16);
    QTest::mouseClick(view.findChild<QPushButton*>("openApps"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://portal.test/#/apps"});

    // Sign in: the account moves to signing in and the card follows at once.
    QTest::mouseClick(view.findChild<QPushButton*>("signIn"), Qt::LeftButton);
    EXPECT_EQ(account.signIns.size(), 1u);
    EXPECT_EQ(view.findChild<QWidget*>("title")->accessibleName(), "Signing in\u2026");
    ASSERT_NE(view.findChild<QPushButton*>("cancel"), nullptr);
    // The old panel has to leave the view's tree at once, even though its deletion waits for the
    // event loop, or the lookup would still find its button.
    EXPECT_EQ(view.findChild<QPushButton*>("signIn"), nullptr);
    QTest::mouseClick(view.findChild<QPushButton*>("cancel"), Qt::LeftButton);
    EXPECT_EQ(account.cancels, 1);

    // The launcher turning busy while nothing else is known shows the spinner alone.
    account.phaseValue = AccountPhase::restoring;
    account.failureValue.reset();
    launcher.busyValue = true;
    // One notification is enough for all the values set above, as the content is read afresh. The
    // view renders within notify(), so the checks need no event processing first.
    launcher.changed.notify();
    EXPECT_NE(view.findChild<QWidget*>("spinner"), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>("title"), nullptr);
    // The footer stands outside the panel and keeps its text under the spinner.
    EXPECT_EQ(
        partNamed<ui::TextView>(view, "footer")->text(),
        "Sign-in opens in your browser and comes back here. Nothing on this computer is sent before you sign in.");

    launcher.busyValue = false;
    // The phase is still restoring, so the end alone brings up the removed hero.
    account.endedValue = AccountEnd::thisMacRemoved;
    account.changed.notify();
    auto* signIn = view.findChild<QPushButton*>("signIn");
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(signIn->text(), "Sign in again");
    EXPECT_EQ(partNamed<ui::TextView>(view, "footer")->text(),
              "The device list is at portal.test \u2192 Settings \u2192 Devices.");
}

// Return signs in from the welcome panel as the primary button would; a focused button takes Return itself.
TEST_F(GateTest, ReturnPressesThePrimaryButtonOrTheFocusedOne) {
    SignInGateView view(model);
    view.resize(720, 520);
    view.show();
    // The view itself takes the focus, so the key runs through its own keyPressEvent and not a
    // button's.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(account.signIns.size(), 1u);

    // The first Return left the account signing in, so the phase is put back and the record
    // cleared before the second half.
    account.phaseValue = AccountPhase::signedOut;
    account.signIns.clear();
    account.changed.notify();
    auto* create = view.findChild<QPushButton*>("create");
    ASSERT_NE(create, nullptr);
    create->setFocus();
    QTest::keyClick(create, Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{"https://portal.test/"});
    // Shows that the key did not go on to the view as well and press the primary button.
    EXPECT_TRUE(account.signIns.empty());
}

TEST_F(GateTest, AChangeWithinTheCardKeepsItsWidgetsFocusAndHover) {
    account.failureValue = SignInFailure::appNotConnected();
    SignInGateView view(model);
    view.resize(720, 520);
    view.show();
    view.activateWindow();
    // A widget has the keyboard focus only in an active window, and the window system grants
    // activation in its own time.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto* signIn = partNamed<ui::OrvanButton>(view, "signIn");
    auto* openApps = partNamed<ui::OrvanButton>(view, "openApps");
    ASSERT_TRUE(signIn != nullptr && openApps != nullptr);
    // openApps stays enabled while busy. Qt takes the focus away from a widget that is disabled,
    // so signIn could not serve for this check.
    openApps->setFocus(Qt::TabFocusReason);
    // The enter event is sent by hand, so the hover does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(signIn, &enter);
    ASSERT_TRUE(signIn->isHovered());

    // The launcher turns busy: the same card disables its sign-in button where it stands.
    testing::WidgetCount made;
    launcher.busyValue = true;
    launcher.changed.notify();
    // A rebuilt card would look the same but lose focus and hover, so the test asks for no new
    // widgets and the very same button.
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(partNamed<ui::OrvanButton>(view, "signIn"), signIn);
    EXPECT_FALSE(signIn->isEnabled());
    EXPECT_TRUE(signIn->isHovered());
    EXPECT_TRUE(openApps->hasFocus());
}

// Goes through both sides of the width limit: 900 is cut down to kHeroWidth, while 480 lies
// between the minimum and the maximum and is used as it is.
TEST_F(GateTest, AHeroFollowsANarrowView) {
    SignInGateView view(model);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<QWidget*>("hero")->width(), SignInGateView::kHeroWidth);
    view.resize(480, 600);  // wider than the hero's buttons, narrower than the hero
    QCoreApplication::processEvents();
    // A layout's minimum size can keep a window from shrinking as far as asked, so the width is
    // confirmed before the figures below rely on it.
    ASSERT_EQ(view.width(), 480);
    EXPECT_EQ(view.findChild<QWidget*>("hero")->width(), 480);
    // The text is wrapped anew, not just clipped: 480 less an inset of 24 on each side gives 432.
    EXPECT_EQ(view.findChild<QWidget*>("body")->sizeHint().width(), 480 - 48);
}

// Quotes around the value are dropped and a later assignment replaces an earlier one, so "one"
// then "two" gives "two". An empty value and a missing key both give nullopt, and the last line
// needs no line break.
TEST(AccountViewDesktop, PrettyHostNameReadsTheLastAssignment) {
    EXPECT_EQ(prettyHostName("ICON_NAME=computer\nPRETTY_HOSTNAME=\"Ana\u2019s desk\"\n"), "Ana\u2019s desk");
    EXPECT_EQ(prettyHostName("PRETTY_HOSTNAME=one\nPRETTY_HOSTNAME=two"), "two");
    EXPECT_EQ(prettyHostName("PRETTY_HOSTNAME=\n"), std::nullopt);
    EXPECT_EQ(prettyHostName("CHASSIS=laptop\n"), std::nullopt);
}

}  // namespace
}  // namespace orvan

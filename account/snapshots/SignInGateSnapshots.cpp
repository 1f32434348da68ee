// snap_account_signingatesnapshots <folder> [name...]: renders the sign-in gate in its main states, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>
#include <QTest>

#include <functional>
#include <vector>

#include "account/views/SignInGateModel.h"
#include "account/views/SignInGateView.h"
#include "tests/support/account/AccountViewFakes.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// Draws one state of the gate. The caller sets up the fakes first, and only then are the model and
// view built, so the view shows that state from the start. The fakes are declared before the model
// and the model before the view, so each outlives what refers to it.
QImage gate(const std::function<void(FakeAccountViewSource&, FakeGateLauncher&)>& set,
            std::optional<std::string> unopenedPage = std::nullopt) {
    FakeAccountViewSource account;
    FakeGateLauncher launcher;
    set(account, launcher);
    const URL portal = *URL::parse("https://portal.test/");
    // The portal address is captured by value, and every portal link leads to the same page
    // because nothing is opened here.
    SignInGateModel::Environment environment{
        account, launcher,
        AccountPortalLinks{[portal] { return portal; }, [portal](std::string_view) { return portal; },
                           [portal](bool) { return portal; }},
        [](const URL&) {}, [] { return std::optional<std::string>("studio"); }};
    // Set on every run; without an address it returns nullopt, which means that no page is waiting
    // to be opened by hand.
    environment.unopenedPage = [unopenedPage] { return unopenedPage; };
    SignInGateModel model(std::move(environment));
    SignInGateView view(model);
    // One fixed size for all states, so the pictures can be compared side by side.
    view.resize(760, 520);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// Changes nothing on the fakes, so this is the gate as a newcomer meets it.
QImage welcome(Appearance) {
    return gate([](FakeAccountViewSource&, FakeGateLauncher&) {});
}

QImage signingIn(Appearance) {
    return gate([](FakeAccountViewSource& a, FakeGateLauncher& l) {
        a.phaseValue = AccountPhase::signingIn;
        l.busyValue = true;
    });
}

// The same state as signingIn() plus a page address, so the two pictures differ only by what the
// gate adds for opening that page by hand.
QImage openByHand(Appearance) {
    return gate(
        [](FakeAccountViewSource& a, FakeGateLauncher& l) {
            a.phaseValue = AccountPhase::signingIn;
            l.busyValue = true;
        },
        "http://127.0.0.1:8090/auth/device/handoff-ca80a7a7525c1f3e2e912a8154bb2af2");
}

QImage appNotConnected(Appearance) {
    return gate([](FakeAccountViewSource& a, FakeGateLauncher&) { a.failureValue = SignInFailure::appNotConnected(); });
}

// Combines a cancelled sign-in with a busy launcher, so the message and the disabled button appear
// in one picture.
QImage cancelled(Appearance) {
    return gate([](FakeAccountViewSource& a, FakeGateLauncher& l) {
        a.failureValue = SignInFailure::cancelled();
        l.busyValue = true;  // the sign-in button shows disabled
        l.signedInValue = true;
    });
}

// Here an ended account is the cause, not a failed sign-in, so only endedValue is set and the
// phase keeps its default.
QImage removed(Appearance) {
    return gate([](FakeAccountViewSource& a, FakeGateLauncher&) { a.endedValue = AccountEnd::thisMacRemoved; });
}

QImage everywhere(Appearance) {
    return gate([](FakeAccountViewSource& a, FakeGateLauncher&) { a.endedValue = AccountEnd::signedOutEverywhere; });
}

// Busy with restoring and not with signing in: the launcher is as occupied as in signingIn(), and
// only the phase differs.
QImage busy(Appearance) {
    return gate([](FakeAccountViewSource& a, FakeGateLauncher& l) {
        a.phaseValue = AccountPhase::restoring;
        l.busyValue = true;
    });
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_account_signingatesnapshots", [] {
        // The name on the left selects a picture and names its file; cancelled() is listed with
        // the suffix busy because it shows both conditions.
        return std::vector<ui::SnapshotView>{
            {"sign-in-gate-welcome", welcome},          {"sign-in-gate-signing-in", signingIn},
            {"sign-in-gate-open-by-hand", openByHand},  {"sign-in-gate-app-not-connected", appNotConnected},
            {"sign-in-gate-cancelled-busy", cancelled}, {"sign-in-gate-removed", removed},
            {"sign-in-gate-everywhere", everywhere},    {"sign-in-gate-busy", busy}};
    });
}

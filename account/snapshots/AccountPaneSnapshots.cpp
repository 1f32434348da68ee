// snap_account_accountpanesnapshots <folder> [name...]: renders the account pane in its main states, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

#include "account/views/AccountPaneModel.h"
#include "account/views/AccountPaneView.h"
#include "base/async/RunLoop.h"
#include "tests/support/account/AccountViewFakes.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// The pane in a settings-like window on the palette's background.
class Stage final : public QWidget {
public:
    // The layout makes the content a child of the stage, which then deletes it. Of the fixed width
    // of 640 the margins take 24 on each side and leave 592 for the content; the height stays free
    // for shoot() to set.
    explicit Stage(QWidget* content) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(content);
        setFixedWidth(640);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(OrvanColor::background, this));
    }
};

// Everything one picture needs, made anew for each so that no state carries over. The order of the
// members matters: the loop uses the clock, and the model refers to the account, settings and
// loop, so it comes last and is destroyed first. Values set on the fakes must be in place before
// shoot() runs the loop.
struct Sample {
    ManualClock clock;
    RunLoop loop{clock};
    FakeAccountViewSource account;
    FakeAccountPaneSettings settings;
    AccountPaneModel model{{account, settings, loop,
                            AccountPortalLinks{[] { return *URL::parse("https://portal.test/"); },
                                               [](std::string_view) { return *URL::parse("https://portal.test/"); },
                                               [](bool) { return *URL::parse("https://portal.test/"); }},
                            [](const URL&) {}, [] { return std::string("1 h 5 min saved \u00b7 14 actions"); }, [] {},
                            [] {}, [] { return std::optional<std::string>("studio"); }, "en_US", "UTC"}};
};

// Shows the pane, lets the model settle, applies the optional extra step and grabs the stage at
// the height its content needs. The sample belongs to the caller and must outlive the call, since
// the view works on its model.
QImage shoot(Sample& sample, const std::function<void(AccountPaneView&)>& after = {}) {
    // Not deleted here: the stage takes it over on the next line.
    auto* view = new AccountPaneView(sample.model);
    Stage stage(view);
    stage.show();
    (void)QTest::qWaitForWindowExposed(&stage);
    sample.loop.runUntilIdle();
    // Runs only after the loop is idle, so the step acts on a pane that has taken in the sample's
    // values.
    if (after) after(*view);
    QApplication::processEvents();
    // Measured after the pending events, when the layout knows the final content. Text wraps, so
    // the height has to be worked out for the actual width; the events after it let the new size
    // take effect before the grab.
    stage.resize(stage.width(), stage.layout()->totalHeightForWidth(stage.width()));
    QApplication::processEvents();
    QImage image = stage.grab().toImage();
    stage.hide();
    // Lets work that hiding the pane has queued finish while the stage and view still exist.
    sample.loop.runUntilIdle();
    return image;
}

// The fixed id acc-1 is the one that the samples below name as the current account in their Access
// value, so the payer built here is the selected one.
PlatformAccount::Access::Account payer(std::string kind, std::optional<std::string> name, std::string role) {
    PlatformAccount::Access::Account a;
    a.accountID = "acc-1";
    a.kind = std::move(kind);
    a.name = std::move(name);
    a.role = std::move(role);
    return a;
}

// Leaves the fakes at their defaults, which shows the pane before any session, plan or device is
// known.
QImage nothingLoaded(Appearance) {
    Sample sample;
    return shoot(sample);
}

// The session's device id and the listed device are both dev-7, which ties the listed device to
// this computer. The payer has no name, as a personal account may lack one.
QImage personal(Appearance) {
    Sample sample;
    sample.account.sessionValue =
        CachedSession{"acme", "u42", "ana@example.org", "Ana Lima", *URL::parse("https://platform.test/"), "dev-7"};
    sample.settings.accessValue =
        PlatformAccount::Access{"personal", "acc-1", {payer("personal", std::nullopt, "owner")}};
    sample.settings.walletValue = PlatformAccount::Wallet{"1250", "100", "eur"};
    PlatformAccount::Device device{.id = "dev-7", .platform = "macos", .name = "Ana\u2019s desk"};
    device.createdAt = parseRFC3339("2026-03-12T10:00:00Z");
    sample.settings.devicesValue = {device};
    return shoot(sample);
}

// The session has no name here, so the display name comes from the profile alone. The picture
// combines a team plan, a problem message and an open rename field.
QImage teamRenaming(Appearance) {
    Sample sample;
    sample.account.sessionValue =
        CachedSession{"acme", "u42", "ana@acme.test", std::nullopt, *URL::parse("https://platform.test/"), "dev-7"};
    OrvanBackend::Me me{.id = "u42", .email = "ana@acme.test", .plan = "team", .role = "admin"};
    me.displayName = "Ana";
    sample.settings.meValue = me;
    sample.settings.accessValue = PlatformAccount::Access{"team", "acc-1", {payer("organization", "Acme", "admin")}};
    sample.settings.devicesValue = {{.id = "dev-7", .platform = "macos", .name = "studio"}};
    sample.settings.problemValue = "This computer couldn't be renamed. Check your connection and try again.";
    // Renaming begins after the pane has loaded, so that the device list is already there.
    return shoot(sample, [&](AccountPaneView&) { sample.model.beginRename(); });
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_account_accountpanesnapshots", [] {
        // Each name pairs with the function that draws it and also forms the name of the image
        // file.
        return std::vector<ui::SnapshotView>{{"account-pane-empty", nothingLoaded},
                                             {"account-pane-personal", personal},
                                             {"account-pane-team", teamRenaming}};
    });
}

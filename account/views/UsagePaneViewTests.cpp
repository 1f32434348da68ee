/*
 * Runs the real time-saved pane over a real UsagePaneModel, with the test world supplying the
 * settings, clock, loop and network replies. Each test builds the pane through makeView(), finds
 * widgets by object name, acts on them, then checks the shown text, the stored settings and the
 * requests sent. The click helper settles the loop and pending deletions before it returns, so the
 * checks that follow it see finished work.
 */
#include "account/views/UsagePaneView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "account/views/EstimatesEditorModel.h"
#include "account/views/EstimatesEditorView.h"
#include "account/views/UsagePaneModel.h"
#include "tests/support/account/UsageFakes.h"
#include "tests/support/ui/WidgetCount.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// The day the reset test records its uses on; it lies in December 2026, the month the pane
// displays, so those uses get a breakdown row.
constexpr const char* kTodayDate = "2026-12-15";

struct UsagePaneViewTest : ::testing::Test, testing::UsageWorld {
    std::unique_ptr<UsagePaneModel> pane;
    std::unique_ptr<UsagePaneView> view;

    // Must run before anything touches view or pane. The ledger is stored before make() runs, and
    // the model is built before the view because the view keeps a reference to it.
    UsagePaneView& makeView(const TimeSaved::Ledger& ledger = {}) {
        store(ledger);
        make();
        pane = std::make_unique<UsagePaneModel>(*usage, settings, sources, clock, loop, calendar);
        view = std::make_unique<UsagePaneView>(*pane);
        return *view;
    }
    // The view goes first because it refers to the model. Widgets waiting on deleteLater are
    // destroyed in between, while the model is still alive.
    void TearDown() override {
        view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pane.reset();
    }
    // The name must belong to an existing TextView, since the lookup result is used unchecked.
    QString text(const char* name) const { return view->findChild<ui::TextView*>(name)->text(); }
    // A missing button ends only this helper, not the calling test, because ASSERT_NE returns from
    // the function it stands in.
    void click(QWidget* root, const char* name) {
        auto* button = root->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        loop.runUntilIdle();
        // Outside a running Qt event loop deleteLater does not take effect by itself, so deferred
        // deletions are delivered here; a dialog closed by the click is then really gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The given status applies to DELETE alone. Other methods get 200, and a GET also gets a body
    // with zero totals and no devices, so a test can make the reset fail while fetches still
    // succeed.
    void answerEverything(int deleteStatus) {
        account.transport->setFallback([deleteStatus](const HTTPRequest& request) {
            HTTPResponse response;
            response.status = request.method == "DELETE" ? deleteStatus : 200;
            const std::string body =
                request.method == "GET" ? R"({"total":{"actions":0,"seconds":0},"devices":[]})" : "";
            return std::make_pair(toBytes(body), response);
        });
    }
};

TEST_F(UsagePaneViewTest, ShowsTheMonthAndItsBreakdown) {
    makeView();
    EXPECT_EQ(text("usageMonth"), "DECEMBER 2026 \u00B7 YOUR ACCOUNT");
    EXPECT_EQ(text("usageTotal"), "0 m");
    // Joins the three figures so one comparison checks them all: "0", "0" and "0" give "000".
    EXPECT_EQ(text("usageActions") + text("usageChats") + text("usageAnswers"), "000");
    EXPECT_NE(view->findChild<QWidget*>("usageNothingCounted"), nullptr);

    usage->record(TimeSaved::Event::answerUsed());  // the model announces the change; the rows follow
    EXPECT_EQ(view->findChild<QWidget*>("usageNothingCounted"), nullptr);
    ASSERT_NE(view->findChild<QWidget*>("usageRow-answer_used"), nullptr);
    EXPECT_EQ(text("usageTotal"), "6 m");
    EXPECT_EQ(text("usageAnswers"), "1");
    EXPECT_EQ(text("usageAnswersLabel"), "answer inserted");  // one, not "1 answers inserted"
    EXPECT_EQ(text("usageActionsLabel"), "action");
    EXPECT_EQ(view->findChild<QWidget*>("usageRow-answer_used")->findChild<ui::TextView*>("usageRowLabel")->text(),
              "Answers inserted");
    EXPECT_EQ(view->findChild<QWidget*>("usageRowTime")->accessibleName(), "6 m");

    // Another use of the same kind: its row shows the new figures where it stands; nothing is made.
    QWidget* row = view->findChild<QWidget*>("usageRow-answer_used");
    // Counting starts once the row exists, so any widget made by the second use would show up as a
    // rebuild.
    testing::WidgetCount made;
    usage->record(TimeSaved::Event::answerUsed());
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(view->findChild<QWidget*>("usageRow-answer_used"), row);
    EXPECT_EQ(text("usageAnswers"), "2");
    EXPECT_EQ(text("usageAnswersLabel"), "answers inserted");
    EXPECT_EQ(text("usageActionsLabel"), "actions");
    EXPECT_EQ(row->findChild<QWidget*>("usageRowCount")->accessibleName(), "2");
}

// The switch starts on, so the first click has to store false and the second true; reading the
// stored value as well as the switch shows that the click reaches the settings.
TEST_F(UsagePaneViewTest, SwitchWritesTheSetting) {
    makeView();
    auto* toggle = view->findChild<ui::OrvanSwitch*>("usageCountOnlyWhenUsed");
    EXPECT_TRUE(toggle->isOn());
    toggle->click();
    EXPECT_EQ(defaults->boolValue(UsageModel::kCountOnlyWhenUsedKey), false);
    toggle->click();
    EXPECT_EQ(defaults->boolValue(UsageModel::kCountOnlyWhenUsedKey), true);
    EXPECT_TRUE(toggle->isOn());
}

// Goes through the confirmation four times: cancelled, closed from its frame, confirmed with a 503
// reply, and confirmed with a 204. The request count stays at zero until the first confirm, which
// shows that opening or dismissing the window sends nothing.
TEST_F(UsagePaneViewTest, ResetIsConfirmedFirstAndAFailureIsShown) {
    answerEverything(503);
    TimeSaved::Ledger ledger;
    ledger.record("reply", 2, kTodayDate);
    makeView(ledger);
    auto* problem = view->findChild<ui::TextView*>("usageProblem");
    // The pane is never shown in this test, so isVisible() would be false whatever the label's
    // state. isVisibleTo() asks whether the label would appear if the pane did.
    EXPECT_FALSE(problem->isVisibleTo(view.get()));

    click(view.get(), "usageReset");
    ASSERT_NE(view->resetConfirmation(), nullptr);
    EXPECT_FALSE(view->resetConfirmation()->windowFlags().testFlag(Qt::FramelessWindowHint));  // framed
    EXPECT_TRUE(view->resetConfirmation()->windowFlags().testFlag(Qt::WindowTitleHint));
    click(view->resetConfirmation(), "usageResetCancel");
    EXPECT_EQ(view->resetConfirmation(), nullptr);
    EXPECT_EQ(account.transport->requestCount(), 0u);
    // Closed from its frame, it is dismissed too, and the next reset asks again.
    click(view.get(), "usageReset");
    ASSERT_NE(view->resetConfirmation(), nullptr);
    // Closed directly rather than through click(), so no loop run or deferred deletion helps: the
    // accessor has to read null at once.
    view->resetConfirmation()->close();
    EXPECT_EQ(view->resetConfirmation(), nullptr);
    EXPECT_EQ(account.transport->requestCount(), 0u);

    click(view.get(), "usageReset");
    click(view->resetConfirmation(), "usageResetConfirm");
    EXPECT_EQ(view->resetConfirmation(), nullptr);
    EXPECT_EQ(account.transport->lastRequest().method, "DELETE");
    EXPECT_TRUE(problem->isVisibleTo(view.get()));
    EXPECT_EQ(problem->text(), UsageModel::kResetProblem);
    EXPECT_NE(view->findChild<QWidget*>("usageRow-reply"), nullptr);  // the counts stay

    // With the DELETE now succeeding, the same steps must clear both the earlier problem text and
    // the counts.
    answerEverything(204);
    click(view.get(), "usageReset");
    click(view->resetConfirmation(), "usageResetConfirm");
    EXPECT_FALSE(problem->isVisibleTo(view.get()));
    EXPECT_NE(view->findChild<QWidget*>("usageNothingCounted"), nullptr);
}

TEST_F(UsagePaneViewTest, EstimatesEditorSavesTypedMinutesAndCloses) {
    settings.held = {{"summarize", 90}};
    makeView();
    click(view.get(), "usageEditEstimates");
    auto* editor = static_cast<EstimatesEditorView*>(view->estimatesEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->field("summarize")->text(), "1.5");
    EXPECT_EQ(editor->field("clipboard_paste")->text(), "0.33");

    QTest::keyClicks(editor->field("reply"), "x");  // typed, then replaced before Save
    // Selecting everything makes the next keystrokes replace the stray "x" along with the text
    // that was there.
    editor->field("reply")->selectAll();
    QTest::keyClicks(editor->field("reply"), "2.5");
    click(editor, "estimatesSave");
    ASSERT_EQ(settings.saved.size(), 1u);
    EXPECT_EQ(settings.saved[0].at("reply"), 150);
    // An estimate left untouched is saved with the edited one and comes back as exactly 90
    // seconds.
    EXPECT_EQ(settings.saved[0].at("summarize"), 90);
    EXPECT_EQ(view->estimatesEditor(), nullptr);

    click(view.get(), "usageEditEstimates");
    editor = static_cast<EstimatesEditorView*>(view->estimatesEditor());
    ASSERT_NE(editor, nullptr);
    click(editor, "estimatesCancel");
    EXPECT_EQ(view->estimatesEditor(), nullptr);
    // Still one save, the one from the first editor: cancelling adds none.
    EXPECT_EQ(settings.saved.size(), 1u);
}

// The fetch hangs on the show event, so the request comes after show() and the loop run. The 204
// passed here matters only to DELETE; the month's GET is answered with 200.
TEST_F(UsagePaneViewTest, ShowingThePaneFetchesTheMonth) {
    answerEverything(204);
    makeView();
    view->show();
    loop.runUntilIdle();
    EXPECT_EQ(account.transport->requestCount(), 1u);
    EXPECT_EQ(account.transport->lastRequest().url, "https://api.example.com/api/v1/me/time-saved?month=2026-12");
    EXPECT_EQ(settings.accessRefreshes, 1);
}

}  // namespace
}  // namespace orvan

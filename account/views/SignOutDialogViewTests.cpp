/*
 * Checks the sign-out dialog with real widgets, in two layers. The SignOutDialogViewTest cases
 * build a bare view from hand-made work and look at its texts and the answers it reports. The
 * SignOutDialogTest cases drive the whole SignOutDialog over fake sources and count the sign-outs
 * and finish calls that result. Key presses need an active window, so those tests wait for
 * activation first. Answered panels are deleted later through the event queue, so tests flush the
 * DeferredDelete events by hand.
 */
#include "account/views/SignOutDialogView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "base/async/RunLoop.h"
#include "tests/support/account/SignOutFakes.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// Lists the captions in child order, which is the order of creation: Cancel comes before the main
// button, and the expected vectors depend on that.
std::vector<QString> buttons(const QWidget& view) {
    std::vector<QString> out;
    for (auto* button : view.findChildren<QPushButton*>()) out.push_back(button->text());
    return out;
}

TEST(SignOutDialogViewTest, NothingUnfinishedAsksPlainly) {
    std::vector<SignOutChoice> answers;
    // The callback only records, so nothing closes the view after an answer and the same view can
    // be asked three times in a row.
    SignOutDialogView view({}, [&](SignOutChoice c) { answers.push_back(c); });
    view.show();
    view.activateWindow();
    // Shortcuts fire only in the active window; without this wait the key presses below could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(view.findChild<ui::TextView*>("signOutTitle")->text(), "Sign out of Orvan?");
    EXPECT_EQ(view.findChild<QWidget*>("signOutIcon")->property("symbol").toString(), "person");
    EXPECT_TRUE(view.findChild<QWidget*>("signOutBody")
                    ->accessibleName()
                    .startsWith("Chats, canvases and recordings are saved"));
    EXPECT_EQ(buttons(view), (std::vector<QString>{"Cancel", "Sign out"}));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Escape);
    view.findChild<QPushButton*>("signOutConfirm")->click();
    // One entry per action, in order: Return signs out, Escape cancels, the button signs out.
    EXPECT_EQ(answers,
              (std::vector<SignOutChoice>{SignOutChoice::signOut, SignOutChoice::cancel, SignOutChoice::signOut}));
}

TEST(SignOutDialogViewTest, RunningCaptureOffersOnlyToFinish) {
    std::vector<SignOutChoice> answers;
    // The fields are title, uploads, folder questions and clipboard. All the other work is set on
    // purpose, to show that a recording hides it: no "signOutLines" box may exist.
    SignOutDialogView view({"Weekly sync", 2, 3, true}, [&](SignOutChoice c) { answers.push_back(c); });
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_EQ(view.findChild<ui::TextView*>("signOutTitle")->text(), "Finish the recording before you sign out");
    EXPECT_EQ(view.findChild<QWidget*>("signOutIcon")->property("symbol").toString(), "mic");
    EXPECT_TRUE(view.findChild<QWidget*>("signOutBody")->accessibleName().startsWith("Weekly sync is recording."));
    EXPECT_EQ(view.findChild<QWidget*>("signOutLines"), nullptr);
    EXPECT_EQ(buttons(view), (std::vector<QString>{"Cancel", "Finish recording"}));
    QTest::keyClick(&view, Qt::Key_Return);  // presses nothing
    QTest::keyClick(&view, Qt::Key_Escape);
    view.findChild<QPushButton*>("signOutConfirm")->click();
    // Three actions but two answers, because Return added none.
    EXPECT_EQ(answers, (std::vector<SignOutChoice>{SignOutChoice::cancel, SignOutChoice::finishRecording}));
}

TEST(SignOutDialogViewTest, ListsTheWorkInOrder) {
    // The view is never shown; its rows exist as soon as it is constructed, and no answer is
    // expected.
    SignOutDialogView view({std::nullopt, 3, 4, true}, [](SignOutChoice) {});
    QStringList lines;
    for (auto* line : view.findChildren<QWidget*>("signOutLine")) lines << line->accessibleName();
    ASSERT_EQ(lines.size(), 3);
    // The accessible name joins the bold "3 recordings" with the text after it, so the sentence is
    // checked as it would be read out.
    EXPECT_TRUE(lines[0].startsWith("3 recordings have not finished uploading."));
    EXPECT_EQ(lines[1], "4 questions about a folder stop.");
    EXPECT_TRUE(lines[2].startsWith("The cloud clipboard stops"));
}

TEST(SignOutDialogTest, OneDialogAtATimeAndOnlySignOutSignsOut) {
    ManualClock clock;
    RunLoop loop(clock);
    testing::FakeSignOutSources sources;
    sources.cloudClipboard = true;
    // The dialog keeps references to the sources, clock and loop, so they are declared before it
    // and destroyed after it.
    SignOutDialog dialog(sources, clock, loop);

    dialog.show();
    SignOutDialogView* first = dialog.panel();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    // Framed by the desktop (title bar, border, shadow), so it stands apart from the window behind it.
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Changing the source while the panel is open shows that its work is a snapshot: the open
    // panel must still report the clipboard as on.
    sources.cloudClipboard = false;
    dialog.show();  // brought forward with the work it showed first
    EXPECT_EQ(dialog.panel(), first);
    EXPECT_TRUE(dialog.panel()->work().cloudClipboard);

    first->findChild<QPushButton*>("signOutCancel")->click();
    // The dialog lets go of the panel during the click, although the widget itself lives on until
    // the deferred deletion is delivered below.
    EXPECT_EQ(dialog.panel(), nullptr);
    EXPECT_EQ(sources.signOuts, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialog.show();  // closed from its frame: cancelled
    ASSERT_NE(dialog.panel(), nullptr);
    // close() reaches closeEvent(), which reports cancel; handle() then clears panel_ before
    // close() returns.
    dialog.panel()->close();
    EXPECT_EQ(dialog.panel(), nullptr);
    EXPECT_EQ(sources.signOuts, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialog.show();  // gathered afresh
    ASSERT_NE(dialog.panel(), nullptr);
    EXPECT_FALSE(dialog.panel()->work().cloudClipboard);
    dialog.panel()->findChild<QPushButton*>("signOutConfirm")->click();
    EXPECT_EQ(dialog.panel(), nullptr);
    // The loop was never run, so the sign-out must have happened within the click itself.
    EXPECT_EQ(sources.signOuts, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The dialog opens with the focus on its default action: Return signs out, as the default key does. Return on
// another focused button presses that one; while a recording runs nothing is focused and Return presses nothing.
TEST(SignOutDialogTest, OpensWithTheFocusOnItsDefaultAction) {
    ManualClock clock;
    RunLoop loop(clock);
    testing::FakeSignOutSources sources;
    SignOutDialog dialog(sources, clock, loop);
    // Sends Return to the widget that holds the focus, not to the panel, so that a focused button
    // gets the key as it would from the keyboard. A failed ASSERT in here leaves only the lambda,
    // not the test around it.
    const auto returnOnFocus = [&] {
        SignOutDialogView* panel = dialog.panel();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.panel()));
    EXPECT_EQ(QApplication::focusWidget(), dialog.panel()->findChild<QPushButton*>("signOutConfirm"));
    returnOnFocus();
    EXPECT_EQ(dialog.panel(), nullptr);
    EXPECT_EQ(sources.signOuts, 1);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.panel()));
    // Moves the focus off the default button, so the next Return has to press Cancel; the count of
    // 1 from the first round must stay.
    dialog.panel()->findChild<QPushButton*>("signOutCancel")->setFocus(Qt::TabFocusReason);
    returnOnFocus();
    EXPECT_EQ(dialog.panel(), nullptr);
    EXPECT_EQ(sources.signOuts, 1) << "Return on Cancel cancels";

    const UUID id = UUID::random();
    // The active id has to match an entry of the list whose capture is not stopped; otherwise the
    // dialog would open in its plain form, with Return signing out.
    sources.active = id;
    sources.list = {SignOutRecording{.id = id, .title = "Weekly sync", .capture = SignOutRecording::Capture::recording}};
    dialog.show();
    SignOutDialogView* recording = dialog.panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(recording));
    EXPECT_EQ(QApplication::focusWidget(), recording);
    returnOnFocus();
    ASSERT_EQ(dialog.panel(), recording) << "Return presses nothing while a recording runs";
    EXPECT_EQ(sources.finishCalls, 0);
    // Return cannot end this round, so a click on Cancel takes the panel down before the test
    // finishes.
    recording->findChild<QPushButton*>("signOutCancel")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Like the quit and stop confirmations, the dialog is the modal panel of the window the person signs out from
// (the settings window): transient for it and modal to it, with no window buttons.
TEST(SignOutDialogTest, OpensAsTheModalPanelOfTheActiveWindow) {
    ManualClock clock;
    RunLoop loop(clock);
    testing::FakeSignOutSources sources;
    QWidget window;
    window.show();
    window.activateWindow();
    // The dialog opens over whichever window is active when show() runs, so the plain window must
    // be active by then.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    SignOutDialog dialog(sources, clock, loop);
    dialog.show();
    QWidget* panel = dialog.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowType(), Qt::Dialog);
    // The mask of three flags must come out as zero, so one leftover window button of any kind
    // fails the check.
    EXPECT_FALSE(panel->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    EXPECT_EQ(panel->windowTitle(), "Sign out");
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    ASSERT_NE(panel->windowHandle(), nullptr);
    // The transient parent belongs to the native windows, which is why the panel's handle is
    // checked for null just before.
    EXPECT_EQ(panel->windowHandle()->transientParent(), window.windowHandle());
    panel->findChild<QPushButton*>("signOutCancel")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SignOutDialogTest, ARetiredWindowClosedAfterTheDialogIsGoneAnswersNothing) {
    ManualClock clock;
    RunLoop loop(clock);
    testing::FakeSignOutSources sources;
    // A QPointer turns null once the widget is deleted, so the check after the inner scope proves
    // the retired panel outlived its dialog.
    QPointer<SignOutDialogView> retired;
    {
        SignOutDialog dialog(sources, clock, loop);
        dialog.show();
        retired = dialog.panel();
        retired->findChild<QPushButton*>("signOutCancel")->click();
    }
    // The app closes every window it still has before its event loop deletes the retired one.
    ASSERT_NE(retired, nullptr);
    // The view's callback captured the dialog, which is destroyed by now. handle() emptied answer_
    // before retiring the view, so this close takes the base class path and calls nothing.
    retired->close();
    EXPECT_EQ(sources.signOuts, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvan

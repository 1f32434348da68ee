#include "app/quit/QuitDialogView.h"
#include "ui/qt/HostWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace orvan {
namespace {

using Line = QuitDialogContent::Line;

TEST(QuitDialogContentTest, WordsEachKindOfWork) {
    const QuitWork recordingOnly{QuitWork::Recording{"Weekly sync", "05:07"}, 0, 0};
    QuitDialogContent c = QuitDialogContent::of(recordingOnly);
    EXPECT_EQ(c.title, "Quit Orvan while a recording runs?");
    EXPECT_EQ(c.icon, "mic");
    EXPECT_EQ(c.lines,
              (std::vector<Line>{
                  {"mic", OrvanColor::madderText, "Weekly sync",
                   " is recording (05:07). Quitting stops capture; Finish uploads the rest first."},
                  {"cloud", OrvanColor::textTertiary, "", "Answers and research keep running on your account."}}));
    EXPECT_EQ(c.stayButton + "|" + c.quitButton, "Keep recording|Finish and quit");

    c = QuitDialogContent::of({QuitWork::Recording{"Weekly sync", "05:07"}, 1, 0});
    EXPECT_EQ(c.title, "Quit Orvan?");
    EXPECT_EQ(c.icon, "mic");
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.lines[0].text, "Weekly sync is recording \u2014 Finish uploads the rest first.");
    EXPECT_EQ(c.lines[1].text, "1 folder question stops now and continues next time.");

    c = QuitDialogContent::of({std::nullopt, 0, 2});
    EXPECT_EQ(c.icon, "exclamationmark.circle");
    EXPECT_EQ(c.iconColor, OrvanColor::saffronText);
    EXPECT_EQ(c.lines[0], (Line{"mic", OrvanColor::saffronText, "2 recordings",
                                " wait to upload from this computer; they continue next time."}));
    EXPECT_EQ(c.stayButton + "|" + c.quitButton, "Cancel|Quit");

    c = QuitDialogContent::of({std::nullopt, 3, 1});
    EXPECT_EQ(c.lines[0].text, "3 folder questions stop now and continue next time.");
    EXPECT_EQ(c.lines[1].text, "1 recording waits to upload; it continues next time.");
    c = QuitDialogContent::of({std::nullopt, 1, 0});
    EXPECT_EQ(c.lines[0].bold + c.lines[0].text,
              "1 question about a folder stops now and continues when you open Orvan.");
}

TEST(QuitDialogViewTest, ButtonsAndKeysAnswer) {
    std::vector<bool> answers;
    QuitDialogView uploads({std::nullopt, 0, 2}, [&](bool quit) { answers.push_back(quit); });
    uploads.show();
    uploads.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&uploads));
    EXPECT_EQ(uploads.findChild<QLabel*>("quitTitle")->text(), "Quit Orvan?");
    EXPECT_EQ(uploads.findChildren<QWidget*>("quitLine").size(), 2);
    QTest::keyClick(&uploads, Qt::Key_Return);
    QTest::keyClick(&uploads, Qt::Key_Escape);
    uploads.findChild<QPushButton*>("quitConfirm")->click();
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true}));

    answers.clear();
    QuitDialogView recording({QuitWork::Recording{"Sync", "00:10"}, 0, 0}, [&](bool quit) { answers.push_back(quit); });
    recording.show();
    recording.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&recording));
    EXPECT_EQ(recording.findChild<QPushButton*>("quitConfirm")->text(), "Finish and quit");
    QTest::keyClick(&recording, Qt::Key_Return);  // no Return shortcut for finishing
    recording.findChild<QPushButton*>("quitStay")->click();
    EXPECT_EQ(answers, std::vector<bool>{false});
}

// The dialog opens with the focus on its default action, so that Return quits as its default key does; Return on
// another focused button presses that one. With a recording nothing is focused and Return presses nothing.
TEST(QuitDialogViewTest, OpensWithTheFocusOnItsDefaultAction) {
    std::vector<bool> answers;
    QuitDialog dialog;
    const auto opened = [&](const QuitWork& work) {
        dialog.open(work, [&](bool quit) { answers.push_back(quit); });
        return QTest::qWaitForWindowActive(dialog.window());
    };

    ASSERT_TRUE(opened({std::nullopt, 0, 2}));
    auto* quit = dialog.window()->findChild<QPushButton*>("quitConfirm");
    EXPECT_EQ(QApplication::focusWidget(), quit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answers, std::vector<bool>{true});
    dialog.window()->findChild<QPushButton*>("quitStay")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    dialog.close();

    answers.clear();
    ASSERT_TRUE(opened({QuitWork::Recording{"Sync", "00:10"}, 0, 0}));
    EXPECT_EQ(QApplication::focusWidget(), dialog.window()->findChild<QWidget*>("quitDialogView"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(answers.empty());
    dialog.close();
}

// The dialog is the app's modal panel: a dialog window without window buttons over the window the person quit
// from, modal to the whole app, named by its title.
TEST(QuitDialogViewTest, OpensAsTheAppsModalPanelOverTheActiveWindow) {
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QuitDialog dialog;
    dialog.open({std::nullopt, 1, 0}, [](bool) {});
    QWidget* panel = dialog.window();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowType(), Qt::Dialog);
    EXPECT_FALSE(panel->windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    EXPECT_EQ(panel->windowTitle(), "Quit Orvan?");
    EXPECT_EQ(panel->windowModality(), Qt::ApplicationModal);
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_EQ(panel->windowHandle()->transientParent(), window.windowHandle());
    dialog.close();
}

}  // namespace
}  // namespace orvan

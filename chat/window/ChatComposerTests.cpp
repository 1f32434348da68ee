/*
 * Exercises the composer with real key and input method events in a shown window, between two line
 * edits that can receive the focus. A draft string and a send counter stand for the chat: typing
 * flows into the draft through the bound callback, and calling bind again pushes the draft back
 * into the editor.
 */
#include "chat/window/ChatComposer.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvan {
namespace {

struct ComposerTest : ::testing::Test {
    QWidget window;
    // The three fields are created in this order because Qt's default tab order follows creation;
    // the focus test relies on it.
    QLineEdit* before = new QLineEdit(&window);
    ChatComposer* composer = new ChatComposer(13, &window);
    QLineEdit* after = new QLineEdit(&window);
    std::string draft;
    int sent = 0;

    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(composer);
        layout->addWidget(after);
        bind(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The composer asks for the focus from a zero-delay timer after it is shown, so the event
        // loop has to turn once before a test starts.
        QCoreApplication::processEvents();
    }
    void bind(bool enabled) {
        composer->update(
            draft, enabled, [this] { ++sent; }, [this](std::string text) { draft = std::move(text); });
    }
};

TEST_F(ComposerTest, ReturnSendsUnlessShiftIsHeld) {
    EXPECT_TRUE(composer->hasFocus());  // it took the focus when it came into the window
    QTest::keyClicks(composer, "hi");
    EXPECT_EQ(draft, "hi");
    QTest::keyClick(composer, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(draft, "hi\n");
    EXPECT_EQ(sent, 0);
    // One press for each of the five entries brings the counter to 5. The unchanged draft shows
    // that every press was consumed instead of also starting a line.
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> sending{{Qt::Key_Return, Qt::NoModifier},
                                                                         {Qt::Key_Return, Qt::AltModifier},
                                                                         {Qt::Key_Return, Qt::ControlModifier},
                                                                         {Qt::Key_Return, Qt::MetaModifier},
                                                                         {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [key, modifiers] : sending) QTest::keyClick(composer, key, modifiers);
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(draft, "hi\n");
}

TEST_F(ComposerTest, AnInputMethodKeepsReturnWhileItComposes) {
    QInputMethodEvent composing(QStringLiteral("\u304b"), {});
    QCoreApplication::sendEvent(composer, &composing);
    EXPECT_TRUE(composer->composing());
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(sent, 0);
    // This event has commit text but no preedit text, which both ends the composition and puts the
    // character into the draft.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u304b"));
    QCoreApplication::sendEvent(composer, &commit);
    EXPECT_FALSE(composer->composing());
    EXPECT_EQ(draft, "\u304b");
    QTest::keyClick(composer, Qt::Key_Return);
    EXPECT_EQ(sent, 1);
}

TEST_F(ComposerTest, TabMovesTheFocusAndTheDraftFollowsItsBinding) {
    composer->setFocus();
    QTest::keyClick(composer, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    composer->setFocus();
    // Qt reports Shift-Tab as Key_Backtab with Shift held, so the test sends that pair.
    QTest::keyClick(composer, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(composer->toPlainText(), "");

    composer->setFocus();
    QTest::keyClicks(composer, "abc");
    QTextCursor cursor = composer->textCursor();
    // Position 1 lies between "a" and "b"; had the text been set again, the insertion point would
    // have jumped to the end, position 3.
    cursor.setPosition(1);
    composer->setTextCursor(cursor);
    bind(true);  // the same text: the insertion point stays
    EXPECT_EQ(composer->textCursor().position(), 1);
    draft.clear();
    bind(false);  // sent: cleared from outside, and read-only while the turn runs
    EXPECT_EQ(composer->toPlainText(), "");
    EXPECT_TRUE(composer->isReadOnly());
}

}  // namespace
}  // namespace orvan

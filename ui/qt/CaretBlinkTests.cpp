/*
 * Checks when carets stop and start blinking, with a clock moved by hand and Qt's real
 * application-wide flash time. The fixture sets that time to a known 1000 ms and puts the
 * desktop's value back afterwards. Input goes through Qt's normal event delivery, so it passes the
 * application's event filter, where CaretBlink looks for it.
 */
#include "ui/qt/CaretBlink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

#include "base/async/RunLoop.h"

namespace orvan::ui {
namespace {

using std::chrono::seconds;

class CaretBlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktopFlashTime = hints()->cursorFlashTime();
        // Set before a test makes its CaretBlink, which reads the flash time once, in its
        // constructor.
        hints()->setCursorFlashTime(1000);
        field.show();
    }
    void TearDown() override { hints()->setCursorFlashTime(desktopFlashTime); }

    static QStyleHints* hints() { return QGuiApplication::styleHints(); }

    int desktopFlashTime = 0;
    ManualClock clock;
    RunLoop loop{clock};
    QLineEdit field;
};

TEST_F(CaretBlinkTest, StopsAfterTheTimeoutWithoutInputAndEveryKindOfInputStartsItAgain) {
    const std::pair<const char*, std::function<void(QWidget*)>> inputs[] = {
        {"key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); }},
        {"click", [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }},
        {"wheel",
         [](QWidget* w) {
             QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             // sendEvent runs the application's event filters before the widget gets the event;
             // calling the widget's handler directly would pass CaretBlink by.
             QApplication::sendEvent(w, &wheel);
         }},
        {"focus",
         [](QWidget* w) {
             QFocusEvent focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(w, &focus);
         }},
    };
    {
        // The block ends the object's life before the last check, which is about what its
        // destructor leaves behind.
        CaretBlink blink(loop, seconds(10));
        loop.advance(seconds(9));
        EXPECT_TRUE(blink.blinking());
        QTest::keyClick(&field, Qt::Key_A);  // the pause counts from the last input, not from the start
        loop.advance(seconds(9));
        EXPECT_TRUE(blink.blinking());
        EXPECT_EQ(hints()->cursorFlashTime(), 1000);
        // The key came at second 9. The timer of second 10 finds 1 second of quiet and is armed
        // again for the remaining 9, so the blink is still on at 18 and stops at 19.
        loop.advance(seconds(1));
        EXPECT_FALSE(blink.blinking());
        EXPECT_EQ(hints()->cursorFlashTime(), 0);  // fields leave the caret shown, without a timer

        for (const auto& [name, give] : inputs) {
            give(&field);
            EXPECT_TRUE(blink.blinking()) << name;
            EXPECT_EQ(hints()->cursorFlashTime(), 1000) << name;
            // Exactly the time-out is enough: the pause goes on only while the quiet time is less
            // than 10 seconds.
            loop.advance(seconds(10));
            EXPECT_FALSE(blink.blinking()) << name;
        }
    }
    // Gone, it leaves the desktop's pace behind.
    EXPECT_EQ(hints()->cursorFlashTime(), 1000);
}

TEST_F(CaretBlinkTest, ADesktopWithoutBlinkingKeepsItsSteadyCaret) {
    // Zero has to be in place before the constructor, which then arms no timer; later input
    // returns early for the same reason.
    hints()->setCursorFlashTime(0);
    CaretBlink blink(loop, seconds(10));
    EXPECT_FALSE(blink.blinking());
    QTest::keyClick(&field, Qt::Key_A);
    loop.advance(seconds(30));
    EXPECT_EQ(hints()->cursorFlashTime(), 0);
    EXPECT_EQ(loop.runUntilIdle(), 0u);  // no timer was armed
}

}  // namespace
}  // namespace orvan::ui

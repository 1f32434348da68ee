#pragma once

// Text carets blink only while the person is at the keyboard or pointer: after a while without key or pointer
// input the app's text fields stop blinking their caret and leave it shown, as GTK does with its
// cursor-blink-timeout; the next input starts the blink again. One object for the whole application: it
// switches Qt's application-wide caret flash time, which every QLineEdit and QTextEdit follows at once.

#include <QObject>

#include <chrono>

#include "base/async/Clock.h"

namespace orvan {
class RunLoop;
}

namespace orvan::ui {

class CaretBlink final : public QObject {
public:
    // GTK's default cursor-blink-timeout.
    static constexpr std::chrono::seconds kDefaultTimeout{10};

    // Watches the application's input from now on; the blink flash time is the desktop's (Qt's as it is now).
    // `loop` is the main loop, whose clock times the pause.
    explicit CaretBlink(RunLoop& loop, Duration timeout = kDefaultTimeout);
    // Leaves the carets blinking at the desktop's pace.
    ~CaretBlink() override;
    CaretBlink(const CaretBlink&) = delete;
    CaretBlink& operator=(const CaretBlink&) = delete;

    // Whether carets blink now (false once the time-out passed without input, or when the desktop's flash
    // time is zero: carets that never blink).
    bool blinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void input();
    void arm(Duration delay);
    void check();

    RunLoop& loop_;
    const Duration timeout_;
    const int flashTime_;  // the desktop's, in milliseconds; 0 for no blink
    bool stopped_ = false;
    MonotonicTime lastInput_;
    std::optional<TimerId> timer_;
};

}  // namespace orvan::ui

#include "ui/qt/CaretBlink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

#include "base/async/RunLoop.h"

namespace orvan::ui {

namespace {

// Key and pointer input that a person gives, and a field taking the focus (a window shown by a global shortcut);
// pointer motion alone does not count (a pointer resting over a window is no sign of typing).
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: return true;
        default: return false;
    }
}

}  // namespace

CaretBlink::CaretBlink(RunLoop& loop, Duration timeout)
    : loop_(loop),
      timeout_(timeout),
      flashTime_(QGuiApplication::styleHints()->cursorFlashTime()),
      lastInput_(loop.clock().monotonicNow()) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    if (flashTime_ > 0) arm(timeout_);
}

CaretBlink::~CaretBlink() {
    if (timer_) loop_.cancel(*timer_);
    if (stopped_) QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
}

bool CaretBlink::blinking() const { return flashTime_ > 0 && !stopped_; }

bool CaretBlink::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;  // an event passes the filter once per object on its way (window, widget): each costs a clock read
    if (isInput(event->type())) input();
    return false;
}

void CaretBlink::input() {
    if (flashTime_ <= 0) return;
    lastInput_ = loop_.clock().monotonicNow();
    if (stopped_) {
        stopped_ = false;
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
    }
    if (!timer_) arm(timeout_);
}

void CaretBlink::arm(Duration delay) {
    timer_ = loop_.postAfter(delay, [this] {
        timer_.reset();
        check();
    });
}

// Input since the timer was armed moves the pause on rather than re-arming the timer at every key.
void CaretBlink::check() {
    const Duration quiet = loop_.clock().monotonicNow() - lastInput_;
    if (quiet < timeout_) {
        arm(timeout_ - quiet);
        return;
    }
    stopped_ = true;
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace orvan::ui

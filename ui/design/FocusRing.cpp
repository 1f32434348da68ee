#include "ui/design/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "ui/design/Accessibility.h"
#include "ui/design/OrvanButtonStyle.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {
namespace {

constexpr const char* radiusProperty = "orvanFocusRingRadius";
constexpr const char* keyboardProperty = "orvanKeyboardNavigation";
constexpr const char* ringName = "focusRing";

// Whether focus that arrives this way is keyboard focus worth a ring. Focus that a window hands to its first
// control when it opens is not, unless the person has moved focus with the keyboard in that window before.
bool showsRing(Qt::FocusReason reason, QWidget* window) {
    switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason: window->setProperty(keyboardProperty, true); return true;
        case Qt::ActiveWindowFocusReason: return window->property(keyboardProperty).toBool();
        default: return false;
    }
}

// Watches the controls that draw the ring for focus coming and going.
class Tracker final : public QObject {
public:
    static Tracker& instance() {
        static Tracker* tracker = new Tracker;  // lives as long as the process
        return *tracker;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control == nullptr) return false;
        if (event->type() == QEvent::FocusIn) {
            if (showsRing(static_cast<QFocusEvent*>(event)->reason(), control->window())) FocusRing::showFor(control);
        } else if (event->type() == QEvent::FocusOut) {
            FocusRing::hideFor(control);
        }
        return false;
    }
};

FocusRing* ringOf(const QWidget* window) {
    return window->findChild<FocusRing*>(QString::fromLatin1(ringName), Qt::FindDirectChildrenOnly);
}

}  // namespace

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
    setObjectName(QString::fromLatin1(ringName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility(this);
    hide();
}

void FocusRing::follow(QWidget* control, double radius) {
    const bool first = !control->property(radiusProperty).isValid();
    control->setProperty(radiusProperty, radius);
    if (first) control->installEventFilter(&Tracker::instance());
    if (FocusRing* ring = ringOf(control->window()); ring != nullptr && ring->target_ == control)
        ring->attach(control, radius);
}

void FocusRing::showFor(QWidget* control) {
    const QVariant radius = control->property(radiusProperty);
    if (!radius.isValid()) return;
    QWidget* window = control->window();
    FocusRing* ring = ringOf(window);
    if (ring == nullptr) ring = new FocusRing(window);
    ring->attach(control, radius.toDouble());
}

void FocusRing::hideFor(QWidget* control) {
    if (FocusRing* ring = ringOf(control->window()); ring != nullptr && ring->target_ == control) ring->detach();
}

void FocusRing::openWith(QWidget* control) {
    // The focus a window not active yet hands over as it activates shows the ring once the window counts as
    // moved through with the keyboard.
    control->window()->setProperty(keyboardProperty, true);
    control->setFocus(Qt::OtherFocusReason);
}

FocusRing* FocusRing::shownIn(const QWidget* window) {
    FocusRing* ring = ringOf(window);
    return ring != nullptr && ring->isVisible() && ring->target_ != nullptr ? ring : nullptr;
}

void FocusRing::attach(QWidget* target, double radius) {
    if (target_ != target) {
        detach();
        target_ = target;
        // The ring follows the control and every widget that moves it.
        for (QWidget* w = target; w != nullptr && w != parentWidget(); w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_.append(w);
        }
    }
    radius_ = radius;
    place();
}

void FocusRing::detach() {
    for (const QPointer<QWidget>& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
    target_ = nullptr;
    hide();
}

void FocusRing::place() {
    if (!target_ || !target_->isVisible() || !target_->hasFocus()) {
        hide();
        return;
    }
    const int outset = static_cast<int>(FocusRingGeometry::outset);
    const QPoint topLeft = target_->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(topLeft, target_->size()).adjusted(-outset, -outset, outset, outset));
    raise();
    show();
    letInputThrough();
    update();
}

// Qt passes the pointer by a transparent child widget only while it draws into its window's surface. As a native
// child the ring is a window of the desktop's, lying over the control, and the desktop hands it the control's
// clicks unless the window itself takes no input.
void FocusRing::letInputThrough() {
    if (QWindow* handle = windowHandle(); handle != nullptr && !(handle->flags() & Qt::WindowTransparentForInput))
        handle->setFlag(Qt::WindowTransparentForInput, true);
}

bool FocusRing::event(QEvent* event) {
    if (event->type() == QEvent::WinIdChange) letInputThrough();
    return QWidget::event(event);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::EnabledChange: place(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
    if (!target_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke lies inside the ring's edge.
    paintBox(painter, rect(),
             {.line = color(OrvanColor::focusRing, target_),
              .radius = FocusRingGeometry::cornerRadius(radius_),
              .lineInside = true,
              .lineWidth = FocusRingGeometry::lineWidth});
}

}  // namespace orvan::ui

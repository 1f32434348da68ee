/*
 * Turns a plain widget into a button for mouse, keyboard and assistive technologies. Key presses
 * and accessibility actions go through press(), which checks that the view is enabled; a mouse
 * release makes its own checks, and both end in click(), which runs the action. A registry of live
 * views, kept by the constructor and destructor, lets the accessibility factory recognise them.
 */
#include "windows/views/ViewParts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/FocusRing.h"
#include "ui/qt/KnownObjects.h"

namespace orvan {

namespace {

class ClickableAccessible final : public QAccessibleWidget {
public:
    explicit ClickableAccessible(ClickableView* view) : QAccessibleWidget(view, QAccessible::Button) {}
    ClickableView* view() const { return static_cast<ClickableView*>(widget()); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selected = view()->accessibleSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) view()->press();
    }
};

// Qt offers the factory other objects too; null leaves those to the other factories.
QAccessibleInterface* clickableAccessible(const QString&, QObject* object) {
    if (auto* view = ui::KnownObjects<ClickableView>::find(object)) return new ClickableAccessible(view);
    return nullptr;
}

}  // namespace

bool isPressKey(const QKeyEvent* event) {
    // Enter on the number pad carries the keypad modifier, so it is masked out; Ctrl+Space is
    // still refused.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier &&
           (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

ClickableView::ClickableView(std::function<void()> action, QWidget* parent, double focusRadius)
    : QWidget(parent), action_(std::move(action)) {
    // The static's initialiser runs once, so many views install one factory.
    static const bool accessible = [] {
        QAccessible::installFactory(clickableAccessible);
        return true;
    }();
    (void)accessible;
    ui::KnownObjects<ClickableView>::add(this);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);  // keyboard focus only: a click does not move focus
    ui::FocusRing::follow(this, focusRadius);
}

ClickableView::~ClickableView() { ui::KnownObjects<ClickableView>::remove(this); }

void ClickableView::press() {
    if (isEnabled()) click();
}

void ClickableView::keyPressEvent(QKeyEvent* event) {
    if (!isPressKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are accepted but not acted on: holding Space runs the action once.
    if (!event->isAutoRepeat()) press();
}

void ClickableView::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void ClickableView::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void ClickableView::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the view before releasing cancels the click.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint())) click();
}

void ClickableView::click() {
    if (action_) action_();
}

}  // namespace orvan

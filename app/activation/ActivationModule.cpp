#include "app/activation/ActivationModule.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "base/async/RunLoop.h"
#include "ui/qt/KnownObjects.h"

namespace orvan {

// Follows which of the app's windows the person met last: menus, tool tips and other pop-ups do not count. While
// a route runs it also notes the window the route shows or raises (the launcher panel among them).
struct ActivationModule::Tracker final : QObject {
    QPointer<QWidget> last;
    int routes = 0;  // routes running
    QPointer<QWidget> brought;
    // The window a route chose, for the activation asked for; once it is gone or hidden, none comes.
    std::optional<QPointer<QWidget>> chosen;

    Tracker() {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
    }

    ORVAN_ANY_OBJECT bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowActivate && type != QEvent::ZOrderChange) return false;
        if (type == QEvent::ZOrderChange && routes == 0) return false;
        QWidget* widget = ui::anyWidget(watched);
        // Only out-of-line calls on a widget that may be the web engine's (ui/qt/KnownObjects.h).
        if (widget == nullptr || widget->window() != widget || widget->windowHandle() == nullptr) return false;
        const Qt::WindowType kind = widget->windowHandle()->type();
        if (kind == Qt::Window || kind == Qt::Dialog) {
            if (type != QEvent::ZOrderChange) last = widget;
            // The desktop's answer to an earlier request (a window made active) is not what the route chose.
            if (routes > 0 && type != QEvent::WindowActivate) brought = widget;
        } else if (kind == Qt::Tool && routes > 0 && type != QEvent::WindowActivate &&
                   !widget->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) {
            brought = widget;  // the launcher panel; an overlay the desktop does not manage is never activated
        }
        return false;
    }
};

ActivationModule::ActivationModule(Options options)
    : loop_(options.loop), activation_(options.activation), tracker_(std::make_unique<Tracker>()) {}

ActivationModule::~ActivationModule() { windDown(); }

void ActivationModule::windDown() { *alive_ = false; }

void ActivationModule::handedOver(ui::ActivationRequest request) {
    if (!request.empty()) request_ = std::move(request);
}

void ActivationModule::activateApp() { schedule(); }

void ActivationModule::activateWhat(const std::function<void()>& bringForward) {
    Tracker& tracker = *tracker_;
    const QPointer<QWidget> outer = std::exchange(tracker.brought, nullptr);
    ++tracker.routes;
    bringForward();
    --tracker.routes;
    const QPointer<QWidget> brought = std::exchange(tracker.brought, outer);
    if (brought != nullptr) tracker.chosen = brought;
    schedule();
}

void ActivationModule::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    loop_.post([this, alive = alive_] {
        if (*alive) activateNow();
    });
}

QWidget* ActivationModule::frontWindow() const {
    QWidget* window = tracker_->last.data();
    // A widget shown before it had a parent was a window when it was met; once placed it is a part of another
    // window, and asking the desktop to raise it would give it (and every widget around it) a native window.
    if (window != nullptr && window->isWindow() && window->isVisible()) return window;
    // The last one met was closed: another shown window of the app, if any.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = top->windowType();
        if (top->isVisible() && (type == Qt::Window || type == Qt::Dialog)) return top;
    }
    return nullptr;
}

void ActivationModule::activateNow() {
    scheduled_ = false;
    const ui::ActivationRequest request = std::exchange(request_, std::nullopt).value_or(ui::ActivationRequest{});
    if (const auto chosen = std::exchange(tracker_->chosen, std::nullopt)) {
        // What the route brought forward, and nothing else: the person may have closed it meanwhile.
        QWidget* window = chosen->data();
        if (window != nullptr && window->isWindow() && window->isVisible()) activation_.activate(*window, request);
        return;
    }
    if (QWidget* window = frontWindow()) activation_.activate(*window, request);
}

}  // namespace orvan

#include "app/activation/ActivationModule.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "base/async/RunLoop.h"
#include "ui/qt/KnownObjects.h"

namespace orvan {

// Follows which of the app's windows the person met last: menus, tool tips and other pop-ups do not count.
struct ActivationModule::Tracker final : QObject {
    QPointer<QWidget> last;

    Tracker() {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
    }

    ORVAN_ANY_OBJECT bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowActivate) return false;
        QWidget* widget = ui::anyWidget(watched);
        // Only out-of-line calls on a widget that may be the web engine's (ui/qt/KnownObjects.h).
        if (widget == nullptr || widget->window() != widget || widget->windowHandle() == nullptr) return false;
        const Qt::WindowType type = widget->windowHandle()->type();
        if (type == Qt::Window || type == Qt::Dialog) last = widget;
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

void ActivationModule::activateApp() {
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
    if (QWidget* window = frontWindow()) activation_.activate(*window, request);
}

}  // namespace orvan

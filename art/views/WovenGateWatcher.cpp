#include "art/views/WovenGateWatcher.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "ui/design/MotionSettings.h"

namespace orvan {

WovenGateWatcher::WovenGateWatcher(QWidget& host, WovenMotionInputs inputs, std::function<void()> changed)
    : QObject(&host), host_(host), inputs_(inputs), changed_(std::move(changed)) {
    const auto follow = [this] { update(); };
    watches_.push_back(ui::MotionSettings::systemReduceMotion().observe(follow));
    watches_.push_back(ui::MotionSettings::appReduceMotion().observe(follow));
    if (inputs_.allowed) watches_.push_back(inputs_.allowed->observe(follow));
    if (inputs_.recording) watches_.push_back(inputs_.recording->observe(follow));
    host_.installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { update(); });
    watchWindow();
    gate_ = WovenGate::of(ui::MotionSettings::reduced(), true, false, true);
    update();
}

void WovenGateWatcher::watchWindow() {
    QWidget* window = host_.window();
    if (window != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window_ && window_ != &host_) window_->installEventFilter(this);
    }
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle != handle_) {
        if (handle_) handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle_) handle_->installEventFilter(this);
    }
}

bool WovenGateWatcher::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Expose:
        case QEvent::WindowStateChange:
        case QEvent::PlatformSurface:
            watchWindow();
            measure();
            break;
        case QEvent::ActivationChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: update(); break;
        default: break;
    }
    return false;
}

void WovenGateWatcher::measure() {
    const bool visible = window_ && handle_ && handle_->isExposed() && window_->isVisible() &&
                         !(window_->windowState() & Qt::WindowMinimized) && host_.isVisible();
    if (shown_ == visible) return;
    shown_ = visible;
    // Reported on the loop's next turn, never inside the event that caused it.
    QTimer::singleShot(0, this, [this, visible] {
        ++reports_;
        visible_ = visible;
        update();
    });
}

void WovenGateWatcher::update() {
    const bool allowed = wovenMotion(inputs_.allowed ? inputs_.allowed->get() : true,
                                     inputs_.recording ? inputs_.recording->get() : false);
    const bool windowActive = window_ && window_->isActiveWindow();
    const bool appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const WovenGate gate = WovenGate::of(ui::MotionSettings::reduced(), allowed, visible_, !windowActive && !appActive);
    if (gate == gate_) return;
    gate_ = gate;
    if (changed_) changed_();
}

}  // namespace orvan

/*
 * Gathers everything that decides whether a view's art may and should move, and calls back when
 * the answer changes. The settings, the two optional flags and the application's signals lead
 * straight to update(), while visibility takes a detour through report() and a timer. update()
 * works the gate out afresh from the current values, so the order in which changes arrive does not
 * matter.
 */
#include "art/views/WovenGateWatcher.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>  // focusWindowChanged passes one

#include "ui/design/MotionSettings.h"
#include "ui/qt/OnScreen.h"

namespace orvan {

WovenGateWatcher::WovenGateWatcher(QWidget& host, WovenMotionInputs inputs, std::function<void()> changed)
    : QObject(&host), host_(host), inputs_(inputs), changed_(std::move(changed)) {
    const auto follow = [this] { update(); };
    watches_.push_back(ui::MotionSettings::systemReduceMotion().observe(follow));
    watches_.push_back(ui::MotionSettings::appReduceMotion().observe(follow));
    if (inputs_.allowed) watches_.push_back(inputs_.allowed->observe(follow));
    if (inputs_.recording) watches_.push_back(inputs_.recording->observe(follow));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { update(); });
    // A window becomes active or inactive as the keyboard's window changes.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { update(); });
    onScreen_ = new ui::OnScreen(host_, [this] { report(onScreen_->seen()); });
    // A starting value for a host not yet seen. The update() below compares with it, so the
    // callback can already run inside the constructor.
    gate_ = WovenGate::of(ui::MotionSettings::reduced(), true, false, true);
    // visible_ starts as false, so a host that is on screen from the outset has to be reported
    // here.
    if (onScreen_->seen()) report(true);
    update();
}

void WovenGateWatcher::report(bool visible) {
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
    const bool windowActive = host_.isActiveWindow();
    const bool appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Inactive means both: with another window of the app in front, the art goes on moving.
    const WovenGate gate = WovenGate::of(ui::MotionSettings::reduced(), allowed, visible_, !windowActive && !appActive);
    if (gate == gate_) return;
    // Stored before the callback, which can therefore read the new gate.
    gate_ = gate;
    if (changed_) changed_();
}

}  // namespace orvan

/*
 * Value changes set the flag that decides whether a later range change moves the bar.
 */
#include "ui/design/EndFollower.h"

#include <QScrollBar>

namespace orvan::ui {

EndFollower::EndFollower(QScrollBar* bar) : QObject(bar), bar_(bar) {
    QObject::connect(bar_, &QScrollBar::valueChanged, this,
                     [this](int value) { following_ = value >= bar_->maximum(); });
    QObject::connect(bar_, &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (following_) bar_->setValue(maximum);
    });
}

void EndFollower::follow() {
    // Set directly, since setValue emits no valueChanged when the bar already stands at its
    // maximum.
    following_ = true;
    bar_->setValue(bar_->maximum());
}

}  // namespace orvan::ui

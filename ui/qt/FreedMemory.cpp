#include "ui/qt/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#include "base/FreedMemory.h"

namespace orvan::ui {

void returnFreedMemorySoon() {
    static bool pending = false;
    if (pending || QCoreApplication::instance() == nullptr) return;
    pending = true;
    // After the turn's deferred deletions: what the dropped widgets held is free by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        returnFreedMemory();
    });
}

}  // namespace orvan::ui

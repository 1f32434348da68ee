#include "ui/qt/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvan::ui {

void returnFreedMemorySoon() {
#if defined(__GLIBC__)
    static bool pending = false;
    if (pending || QCoreApplication::instance() == nullptr) return;
    pending = true;
    // After the turn's deferred deletions: what the dropped widgets held is free by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        pending = false;
        malloc_trim(0);
    });
#endif
}

}  // namespace orvan::ui

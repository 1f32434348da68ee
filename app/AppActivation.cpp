/*
 * Takes activation from Qt's application state, as a direct query and as a signal connection
 * filtered to the active state.
 */
#include "app/AppActivation.h"

#include <QGuiApplication>

namespace orvan {

bool appIsActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void onAppActivated(QObject* context, std::function<void()> activated) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // With no QGuiApplication instance nothing is connected, and the callback never runs.
    if (app == nullptr) return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                     [activated = std::move(activated)](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) activated();
                     });
}

}  // namespace orvan

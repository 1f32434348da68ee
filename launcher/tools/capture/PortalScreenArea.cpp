/*
 * Supplies the screen-area capture with its three parts: a check that the session bus knows the
 * portal, a picker that starts one PortalScreenAreaRequest per run, and the folder for temporary
 * files.
 */
#include "launcher/tools/capture/PortalScreenArea.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>

#include <cstdlib>
#include <utility>

#include "launcher/tools/capture/PortalScreenAreaRequest.h"
#include "ui/qt/DesktopPortal.h"

namespace orvan {

ScreenAreaSystem portalScreenAreaSystem(std::filesystem::path folder) {
    ScreenAreaSystem system;
    // Asks the bus anew on each call, because the portal can come and go. The queries block until
    // the bus replies, and an invalid reply counts as no.
    system.permitted = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || bus.interface() == nullptr) return false;
        const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(ui::portal::kService);
        if (registered.isValid() && registered.value()) return true;
        // Not running yet, but the bus starts it on the first call.
        const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
        return activatable.isValid() && activatable.value().contains(ui::portal::kService);
    };
    system.run = [](std::function<void(ScreenshotAnswer)> answer) {
        new PortalScreenAreaRequest(QDBusConnection::sessionBus(), std::move(answer));  // deletes itself
    };
    system.temporary = std::move(folder);
    return system;
}

std::filesystem::path runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The value must begin with a slash: "/run/user/1000" is taken, while an empty or relative one
    // falls through to the temporary folder.
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    return std::filesystem::temp_directory_path();
}

}  // namespace orvan

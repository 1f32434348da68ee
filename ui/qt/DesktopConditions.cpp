#include "ui/qt/DesktopConditions.h"

#include <QDBusConnectionInterface>

#include "os/log/Log.h"

namespace orvan::ui {

QtNetworkPath::QtNetworkPath(Backend backend) : backend_(std::move(backend)) {}

QNetworkInformation* QtNetworkPath::defaultBackend() {
    // The desktop's own backend (NetworkManager) where it runs, else any that can tell reachability (GLib's).
    const bool loaded = QNetworkInformation::loadDefaultBackend() ||
                        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded ? QNetworkInformation::instance() : nullptr;
}

QtNetworkPath::Reading QtNetworkPath::reading(QNetworkInformation::Reachability reachability, bool metered) {
    // Unknown counts as online: a backend that cannot tell must not hold work back.
    const bool available = reachability == QNetworkInformation::Reachability::Online ||
                           reachability == QNetworkInformation::Reachability::Unknown;
    return {available, metered};
}

void QtNetworkPath::start(Handler handler) {
    QNetworkInformation* info = backend_ ? backend_() : nullptr;
    if (info == nullptr) {
        log::app().notice("no network information backend; the network path is taken as online");
        handler(true, false);
        return;
    }
    // A new start replaces the handler; the connections end with this object, not with the backend,
    // which stays for the whole process.
    QObject::disconnect(info, nullptr, &connections_, nullptr);
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, &connections_,
                     [info, handler](QNetworkInformation::Reachability reachability) {
                         const Reading now = reading(reachability, info->isMetered());
                         handler(now.available, now.expensive);
                     });
    QObject::connect(info, &QNetworkInformation::isMeteredChanged, &connections_, [info, handler](bool metered) {
        const Reading now = reading(info->reachability(), metered);
        handler(now.available, now.expensive);
    });
    const Reading now = reading(info->reachability(), info->isMetered());
    handler(now.available, now.expensive);
}

LogindSleepWake::LogindSleepWake(QDBusConnection bus) : bus_(std::move(bus)) {}

void LogindSleepWake::observe(std::function<void()> onSleep, std::function<void()> onWake) {
    onSleep_ = std::move(onSleep);
    onWake_ = std::move(onWake);
    const QString logind = QStringLiteral("org.freedesktop.login1");
    // Only logind's own signal is followed (the bus names its sender), also when logind starts later.
    const bool connected = bus_.connect(logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                        "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    // The match is taken whether or not logind is there: ask the bus.
    QDBusConnectionInterface* names = connected ? bus_.interface() : nullptr;
    const bool present = names != nullptr && (names->isServiceRegistered(logind).value() ||
                                              names->activatableServiceNames().value().contains(logind));
    if (!present) log::app().notice("no logind on the system bus; sleep and wake are not followed");
}

void LogindSleepWake::prepareForSleep(bool sleeping) {
    if (sleeping) {
        if (onSleep_) onSleep_();
    } else if (onWake_) {
        onWake_();
    }
}

}  // namespace orvan::ui

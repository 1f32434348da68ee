#include "ui/qt/DesktopConditions.h"

#include <QDBusConnection>
#include <QNetworkInformation>

#include "os/log/Log.h"

namespace orvan::ui {

void QtNetworkPath::start(Handler handler) {
    if (!QNetworkInformation::loadDefaultBackend() || QNetworkInformation::instance() == nullptr) {
        log::app().notice("no network information backend; the network path is taken as online");
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    auto report = [info, handler] {
        const auto reachability = info->reachability();
        // Unknown counts as online: a backend that cannot tell must not hold work back.
        const bool available = reachability == QNetworkInformation::Reachability::Online ||
                               reachability == QNetworkInformation::Reachability::Unknown;
        handler(available, info->isMetered());
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, report);
    QObject::connect(info, &QNetworkInformation::isMeteredChanged, info, report);
    report();
}

void LogindSleepWake::observe(std::function<void()> onSleep, std::function<void()> onWake) {
    onSleep_ = std::move(onSleep);
    onWake_ = std::move(onWake);
    const bool connected = QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                                                "org.freedesktop.login1.Manager", "PrepareForSleep",
                                                                this, SLOT(prepareForSleep(bool)));
    if (!connected) log::app().notice("no logind on the system bus; sleep and wake are not followed");
}

void LogindSleepWake::prepareForSleep(bool sleeping) {
    if (sleeping) {
        if (onSleep_) onSleep_();
    } else if (onWake_) {
        onWake_();
    }
}

}  // namespace orvan::ui

#pragma once

#include <QDBusConnection>
#include <QNetworkInformation>
#include <QObject>

#include <functional>

#include "os/monitors/SystemConditions.h"

namespace orvan::ui {

// The network path from Qt's network information backend (NetworkManager, or GLib's monitor). Without a
// backend the path is reported once as online and not expensive.
class QtNetworkPath final : public NetworkPathMonitor {
public:
    // Loads the backend and gives its process-wide instance; nullptr when the desktop offers none.
    using Backend = std::function<QNetworkInformation*()>;

    // What the monitors read of the backend's state.
    struct Reading {
        bool available = true;
        bool expensive = false;
        bool operator==(const Reading&) const = default;
    };

    explicit QtNetworkPath(Backend backend = defaultBackend);

    void start(Handler handler) override;

    static QNetworkInformation* defaultBackend();
    static Reading reading(QNetworkInformation::Reachability reachability, bool metered);

private:
    Backend backend_;
    QObject connections_;  // the context of the backend's connections to the handler
};

// logind's PrepareForSleep signal on the system bus: true before the machine sleeps, false after it wakes.
// Without a system bus or logind the notices never come, which is logged once.
class LogindSleepWake final : public QObject, public SleepWakeSource {
    Q_OBJECT
public:
    explicit LogindSleepWake(QDBusConnection bus = QDBusConnection::systemBus());

    void observe(std::function<void()> onSleep, std::function<void()> onWake) override;

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    std::function<void()> onSleep_;
    std::function<void()> onWake_;
};

}  // namespace orvan::ui

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

#include "os/monitors/SystemConditions.h"

namespace orvan::ui {

// The network path as NetworkManager tells it on the system bus: its `State` (or, where it has none, its
// `Connectivity`) and whether the primary connection is `Metered`, read once and then followed through the
// PropertiesChanged signal. Without NetworkManager on the bus the path is unknown, which is reported as online
// and not expensive (a machine that cannot tell must not hold work back), and again whenever NetworkManager
// leaves the bus; it is read afresh when it comes back. Reports run on the main thread, and only on a change.
class NetworkManagerPath final : public QObject, public NetworkPathMonitor {
    Q_OBJECT
public:
    // NetworkManager's values as read: NMState, NMConnectivityState, NMMetered. None when not given.
    struct Properties {
        std::optional<std::uint32_t> state;
        std::optional<std::uint32_t> connectivity;
        std::optional<std::uint32_t> metered;
        bool operator==(const Properties&) const = default;
    };

    // What the monitors read of them.
    struct Reading {
        bool available = true;
        bool expensive = false;
        bool operator==(const Reading&) const = default;
    };

    explicit NetworkManagerPath(QDBusConnection bus = QDBusConnection::systemBus());

    void start(Handler handler) override;

    static Reading reading(const Properties& properties);

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void readAll();
    void told();  // says once that NetworkManager is not there
    void merge(const QVariantMap& values);
    void report();

    QDBusConnection bus_;
    Handler handler_;
    Properties properties_;
    std::optional<Reading> reported_;
    std::uint64_t reads_ = 0;  // a reply to an older read is dropped
    bool followed_ = false;
    bool toldMissing_ = false;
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

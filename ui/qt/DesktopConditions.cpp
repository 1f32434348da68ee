/*
 * Turns D-Bus messages from NetworkManager and logind into the plain callbacks of the app's
 * condition monitors. For the network, a full read and later change signals are merged into one
 * set of last known values, from which a reading of available and expensive is worked out and
 * reported when it differs from the last one. Sleep and wake notices are passed straight on. Both
 * classes rely on the bus to match the sender's name, and both log a missing service yet keep
 * their subscription for when it appears.
 */
#include "ui/qt/DesktopConditions.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <utility>

#include "os/log/Log.h"

namespace orvan::ui {

namespace {

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's NMState, NMConnectivityState and NMMetered values that the path depends on.
enum : std::uint32_t {
    stateDisconnected = 20,
    stateDisconnecting = 30,
    stateConnectedLocal = 50,
    stateConnectedSite = 60,
    stateConnectedGlobal = 70,
};
enum : std::uint32_t { connectivityNone = 1, connectivityPortal = 2, connectivityLimited = 3, connectivityFull = 4 };
enum : std::uint32_t { meteredYes = 1, meteredGuessYes = 3 };

// The type is checked as well as the conversion, since QVariant would also turn a string or a
// signed number into a uint. Any other type, and an empty QVariant, gives nullopt, which stands
// for unknown.
std::optional<std::uint32_t> unsignedValue(const QVariant& value) {
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok || value.typeId() != QMetaType::UInt) return std::nullopt;
    return number;
}

}  // namespace

NetworkManagerPath::NetworkManagerPath(QDBusConnection bus) : bus_(std::move(bus)) {}

// Works from the given values alone, so it can be tested without a bus. A known state decides by
// itself: {20, 4, 0} is offline although the connectivity is full, and {0, 1} is online although
// it is none.
NetworkManagerPath::Reading NetworkManagerPath::reading(const Properties& p) {
    // Unknown counts as online: asleep, connecting, or no word at all must not hold work back.
    bool available = true;
    if (p.state) {
        switch (*p.state) {
            case stateDisconnected:
            case stateDisconnecting:
            case stateConnectedLocal:
            case stateConnectedSite: available = false; break;
            default: available = true;
        }
    } else if (p.connectivity) {
        // Reached only without a state. Written as a list of the offline values so that 0 and
        // values not listed here count as online.
        available = *p.connectivity != connectivityNone && *p.connectivity != connectivityPortal &&
                    *p.connectivity != connectivityLimited;
    }
    const bool expensive = p.metered && (*p.metered == meteredYes || *p.metered == meteredGuessYes);
    return {available, expensive};
}

// May be called again: the new handler replaces the old one and the values are read anew. Without
// a bus the handler runs inside this call, before it returns; otherwise it runs later, from the
// event loop.
void NetworkManagerPath::start(Handler handler) {
    handler_ = std::move(handler);
    reported_.reset();  // a new handler hears the path once even when it did not change
    if (!bus_.isConnected()) {
        told();
        report();
        return;
    }
    if (!followed_) {
        // Following is set up before the first read, so a change made while the read is on its way
        // is not lost. It is done once, as a second watcher would start a further read at every
        // change of owner.
        followed_ = true;
        // Only NetworkManager's own signal is followed (the bus names its sender), also after it restarts.
        bus_.connect(kNetworkManager, kNetworkManagerPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        auto* watcher = new QDBusServiceWatcher(kNetworkManager, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString&, const QString& owner) {
                             // What the former owner said does not hold for the next one. With a
                             // new owner nothing is reported until its values are read, so the
                             // handler does not hear of a brief spell of unknown.
                             properties_ = {};
                             if (owner.isEmpty()) {
                                 ++reads_;  // a read still on its way answers for the copy that left
                                 report();
                             } else {
                                 readAll();
                             }
                         });
    }
    readAll();
}

// Each read takes the next number, and a reply counts only while its number is the latest. If read
// 1 is on its way when read 2 starts, reply 1 finds reads_ at 2 and is dropped, so old values
// cannot overwrite newer ones.
void NetworkManagerPath::readAll() {
    const std::uint64_t read = ++reads_;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kNetworkManager, kNetworkManagerPath, kProperties, QStringLiteral("GetAll"));
    call << kNetworkManager;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, this, [this, read](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (read != reads_) return;
        const QDBusMessage reply = done->reply();
        // An error, such as nobody owning the name, ends up here. The values stay as they were,
        // and with none known the reading is online and not expensive.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            told();
            report();
            return;
        }
        merge(qdbus_cast<QVariantMap>(reply.arguments().at(0)));
        report();
    });
}

void NetworkManagerPath::told() {
    if (!std::exchange(toldMissing_, true))
        log::app().notice("no NetworkManager on the system bus; the network path is taken as online");
}

void NetworkManagerPath::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList& invalidated) {
    if (interface != kNetworkManager) return;
    merge(changed);
    // The signal names these properties without a value. Merging an empty QVariant makes them
    // unknown, and the single report after both steps spares the handler a state in between.
    for (const QString& name : invalidated) merge({{name, QVariant()}});
    report();
}

// Touches only the properties named in `values`, since a change signal carries just what changed:
// after {State 50, Metered 3}, a signal with State 70 alone leaves Metered at 3.
void NetworkManagerPath::merge(const QVariantMap& values) {
    const auto take = [&](const char* name, std::optional<std::uint32_t>& field) {
        const auto found = values.find(QLatin1String(name));
        if (found != values.end()) field = unsignedValue(*found);
    };
    take("State", properties_.state);
    take("Connectivity", properties_.connectivity);
    take("Metered", properties_.metered);
}

void NetworkManagerPath::report() {
    const Reading now = reading(properties_);
    // An empty reported_ differs from every reading, so the first report goes out even when it
    // equals the default of online and not expensive.
    if (reported_ == now || !handler_) return;
    reported_ = now;
    handler_(now.available, now.expensive);
}

LogindSleepWake::LogindSleepWake(QDBusConnection bus) : bus_(std::move(bus)) {}

// Registers for the signal first and asks about logind afterwards; the answer decides only whether
// the notice is logged.
void LogindSleepWake::observe(std::function<void()> onSleep, std::function<void()> onWake) {
    onSleep_ = std::move(onSleep);
    onWake_ = std::move(onWake);
    const QString logind = QStringLiteral("org.freedesktop.login1");
    // Only logind's own signal is followed (the bus names its sender), also when logind starts later.
    const bool connected = bus_.connect(logind, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                        "PrepareForSleep", this, SLOT(prepareForSleep(bool)));
    // The match is taken whether or not logind is there: ask the bus.
    QDBusConnectionInterface* names = connected ? bus_.interface() : nullptr;
    // A logind that is not running but can be started by the bus counts as present. The null check
    // comes first because `names` is null when the subscription failed.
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

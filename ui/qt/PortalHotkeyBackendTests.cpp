/*
 * Runs the hotkey backend against a fake portal on a private message bus, with both ends in one
 * process and on one thread. The fake answers the portal calls and records what it was sent in
 * public fields. The test polls these with qWaitFor(), which keeps the event loop turning so that
 * both ends get their messages. A second test checks trigger texts and needs no bus.
 */
#include "ui/qt/PortalHotkeyBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include "tests/support/ChildProcess.h"
#include "ui/qt/DesktopPortal.h"

namespace orvan::ui {
namespace {

// The desktop portal's global shortcuts as a desktop would offer them, on a private message bus: sessions,
// bound shortcuts with their preferred triggers, and activations the test sends.
class FakePortal : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    QString introspect(const QString&) const override { return {}; }

    // Tells calls apart by member name alone, not by path or interface. Returning false leaves a
    // call unhandled, and Qt D-Bus then answers it with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        // Must change the name just as requestPath() does in the backend, or the Response goes out
        // on a path nobody listens to.
        const QString sender = message.service().mid(1).replace('.', '_');
        if (member == "Get") {
            // Properties.Get returns a variant, hence the QDBusVariant around the number;
            // available() only checks that a reply came.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
        } else if (member == "CreateSession") {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(0));
            ++sessions;
            // Sender "1_5" and token "orvan_session1" give "/session/1_5/orvan_session1" below the
            // portal's path.
            session = QStringLiteral("%1/session/%2/%3")
                          .arg(portal::kPath, sender, options["session_handle_token"].toString());
            respond(message, connection, sender, options, {{"session_handle", session}});
        } else if (member == "BindShortcuts") {
            // Cleared first, so that the map shows the latest call's shortcuts and not a mix of
            // sets.
            bound.clear();
            // The list arrives still marshalled and is read field by field, which checks the
            // layout the backend wrote without using its own operators. `const` matters: it picks
            // the reading overload of beginStructure() instead of the writing one.
            const QDBusArgument list = message.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                bound[id] = properties["preferred_trigger"].toString();
            }
            list.endArray();
            respond(message, connection, sender, qdbus_cast<QVariantMap>(message.arguments().at(3)), {});
        } else if (member == "Close") {
            // Close is called on the session's own path, so the path tells which session ended.
            closed << message.path();
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    // Sends the signal for the latest session, which must equal the backend's session_ for the
    // activation to count. The timestamp and the options only fill the signature, as the backend
    // reads just the first two arguments.
    void activate(const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(portal::kPath, "org.freedesktop.portal.GlobalShortcuts", "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
        bus_.send(signal);
    }

    int sessions = 0;
    QString session;
    QMap<QString, QString> bound;
    QStringList closed;

private:
    void respond(const QDBusMessage& message, const QDBusConnection& connection, const QString& sender,
                 const QVariantMap& options, const QVariantMap& results) {
        const QString request =
            QStringLiteral("%1/request/%2/%3").arg(portal::kPath, sender, options["handle_token"].toString());
        // The method reply goes out first and the Response signal second. The signal finds a
        // listener only because the backend connected to this path before it called.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        // Code 0 means success; the backend treats other codes as a refusal.
        response << 0u << results;
        connection.send(response);
    }

    QDBusConnection bus_;
};

TEST(PortalHotkeyBackendTest, BindsTheShortcutsAndReportsActivations) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine();
    ASSERT_TRUE(address.has_value()) << "no private message bus";

    // Two names make two connections, each with a unique bus name of its own, so the messages
    // really pass through the daemon.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromStdString(*address), "fake-portal");
    QDBusConnection appBus = QDBusConnection::connectToBus(QString::fromStdString(*address), "app");
    ASSERT_TRUE(portalBus.isConnected() && appBus.isConnected());
    FakePortal portal(portalBus);
    // SubPath sends calls on paths below the portal's, such as Close on a session, to the same
    // object.
    ASSERT_TRUE(portalBus.registerVirtualObject(portal::kPath, &portal, QDBusConnection::SubPath));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));

    {
        // The check blocks, and the fake portal answers on this thread: ask from another one.
        auto available = std::async(std::launch::async, [&] { return PortalHotkeyBackend::available(appBus); });
        // Waiting here runs the event loop, which lets the fake answer. Calling get() straight
        // away would block this thread until the probe timed out and gave false.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return available.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        ASSERT_TRUE(available.get());
        PortalHotkeyBackend backend(appBus);
        std::vector<Shortcut> pressed;
        backend.setPressedHandler([&](const Shortcut& shortcut) { pressed.push_back(shortcut); });
        const Shortcut ctrlSpace{Shortcut::spaceKey, Shortcut::command};
        const Shortcut ctrlShiftV{'v', Shortcut::command | Shortcut::shift};
        backend.hold({ctrlSpace, ctrlShiftV});
        // The fake fills `bound` only after the whole chain has run: CreateSession, its Response,
        // then BindShortcuts. The backend has stored its session by then, so the activation below
        // matches.
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bound.size() == 2; }, 10000));
        EXPECT_EQ(portal.bound["Ctrl+Space"], "CTRL+space");
        EXPECT_EQ(portal.bound["Ctrl+Shift+V"], "CTRL+SHIFT+v");

        portal.activate("Ctrl+Shift+V");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed.empty(); }, 10000));
        EXPECT_EQ(pressed, std::vector<Shortcut>{ctrlShiftV});

        // A new set is bound in a new session; the old one is closed.
        const QString first = portal.session;
        backend.hold({Shortcut{Shortcut::spaceKey, Shortcut::option}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.bound.contains("Alt+Space"); }, 10000));
        // One session for each hold(): binding a set does not open another.
        EXPECT_EQ(portal.sessions, 2);
        // The backend sends Close without waiting for a reply, so its arrival is waited for here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.closed.contains(first); }, 10000));
    }
    // The backend is destroyed at the end of the block above, while both connections are still
    // open for its last Close.
    portalBus.unregisterObject(portal::kPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("app");
    QDBusConnection::disconnectFromBus("fake-portal");
}

// Covers the fixed modifier order, punctuation by name, and a key without modifiers, which gets no
// "+".
TEST(PortalHotkeyBackendTest, TriggerTexts) {
    EXPECT_EQ(PortalHotkeyBackend::trigger({Shortcut::spaceKey, Shortcut::control | Shortcut::option}),
              "ALT+LOGO+space");
    EXPECT_EQ(PortalHotkeyBackend::trigger({'/', Shortcut::command | Shortcut::shift}), "CTRL+SHIFT+slash");
    EXPECT_EQ(PortalHotkeyBackend::trigger({Shortcut::returnKey, 0}), "Return");
}

}  // namespace
}  // namespace orvan::ui

/*
 * Runs PortalScreenshot against a fake portal on a private message bus, both on one thread, with
 * qWaitFor() turning the event loop until the answer is in. One test goes through a capture that
 * gives a file, one the person cancels, and one on a bus without a portal. It is skipped where
 * dbus-daemon is not installed.
 */
#include "ui/qt/PortalScreenshot.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "ui/qt/DesktopPortal.h"

namespace orvan::ui {
namespace {

// The desktop portal's screenshot on a private message bus: answers each request with the response the test set.
class FakeScreenshotPortal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Screenshot") return false;
        const QString sender = message.service().mid(1).replace('.', '_');
        // Kept for the test to inspect, and needed here for the token that names the request's
        // path.
        options = qdbus_cast<QVariantMap>(message.arguments().at(1));
        const QString request =
            QStringLiteral("%1/request/%2/%3").arg(portal::kPath, sender, options["handle_token"].toString());
        // The reply to the call comes before the Response signal, so callFinished() sees a success
        // and leaves the capture running.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage signal = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
        signal << response << results;
        connection.send(signal);
        return true;
    }

    // Set by the test before take(): 0 is a success, and PortalScreenshot answers none for other
    // codes.
    uint response = 0;
    QVariantMap results;
    QVariantMap options;
};

TEST(PortalScreenshotTest, AnInteractiveCaptureGivesTheFileAndACancelGivesNone) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine();
    ASSERT_TRUE(address.has_value()) << "no private message bus";
    QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromStdString(*address), "fake-screenshot");
    QDBusConnection appBus = QDBusConnection::connectToBus(QString::fromStdString(*address), "screenshot-app");
    ASSERT_TRUE(portalBus.isConnected() && appBus.isConnected());
    FakeScreenshotPortal portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(portal::kPath, &portal, QDBusConnection::SubPath));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
    {
        PortalScreenshot screenshot(appBus);
        // The space is percent-encoded, so the expected path also checks that the URL is decoded.
        portal.results = {{"uri", "file:///tmp/Screenshot%20one.png"}};
        // The outer optional tells whether `done` has run, the inner one is its answer. An answer
        // of none still makes has_value() true and ends the wait.
        std::optional<std::optional<std::filesystem::path>> answer;
        screenshot.take([&](std::optional<std::filesystem::path> file) { answer = file; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_EQ(*answer, std::filesystem::path("/tmp/Screenshot one.png"));
        EXPECT_EQ(portal.options["interactive"].toBool(), true);

        // `results` still holds the file's address, so the none expected below can only come from
        // the response code.
        portal.response = 1;  // the person cancelled
        // Without the reset the first answer would end the next wait at once.
        answer.reset();
        // Uses the same object again, which works only if the first capture cleared its state.
        screenshot.take([&](std::optional<std::filesystem::path> file) { answer = file; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_EQ(*answer, std::nullopt);
    }
    portalBus.unregisterObject(portal::kPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus("screenshot-app");
    QDBusConnection::disconnectFromBus("fake-screenshot");

    // No portal at all on the bus: none.
    QDBusConnection lonely = QDBusConnection::connectToBus(QString::fromStdString(*address), "lonely-app");
    {
        // With no portal to send a Response, the none is expected from the failed call, by way of
        // callFinished().
        PortalScreenshot screenshot(lonely);
        std::optional<std::optional<std::filesystem::path>> answer;
        screenshot.take([&](std::optional<std::filesystem::path> file) { answer = file; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_EQ(*answer, std::nullopt);
    }
    // The capture object is destroyed with the block above, before its connection is dropped.
    QDBusConnection::disconnectFromBus("lonely-app");
}

}  // namespace
}  // namespace orvan::ui

/*
 * Runs the Shortcuts service end to end over a message bus started just for the test, with one
 * connection serving and another calling, both in this process. The service answers from fake app
 * and recording objects, so the test checks replies, error names and texts as well as what reached
 * the fakes. Both ends share one thread, so each call is sent asynchronously and both the Qt event
 * loop and the RunLoop are run until it finishes. If gdbus is installed, one query is repeated
 * from a separate process.
 */
#include "launcher/actions/ShortcutsBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/launcher/ShortcutsFakes.h"

namespace orvan {
namespace {

// The service on a private session bus, called from another connection as a script would.
TEST(ShortcutsBusTest, MethodsRepliesAndErrorsOnAPrivateBus) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    // --nofork keeps the daemon as the direct child, and --print-address=1 writes its address to
    // standard output, where the first line is read.
    testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine();
    ASSERT_TRUE(address.has_value()) << "no private message bus";
    ManualClock clock;
    RunLoop loop(clock);
    testing::FakeShortcutsApp app;
    testing::FakeShortcutsRecordings recordings;
    Action fix;
    fix.id = "a1";
    fix.title = "Fix";
    app.actions = {fix};
    recordings.list = {{"r1", TimePoint{}}};
    recordings.pages["r1"] = {{nlohmann::json{{"id", "x"}, {"minutes", "The minutes"}}}};
    ShortcutsActions actions(app, recordings);
    {
        // The two names give two separate connections, so calls travel through the daemon instead
        // of staying inside one connection.
        QDBusConnection server = QDBusConnection::connectToBus(QString::fromStdString(*address), "shortcuts-app");
        QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(*address), "shortcuts-script");
        ShortcutsBus bus(actions, server, loop);
        ASSERT_TRUE(bus.start());

        auto call = [&](const QString& method, const QList<QVariant>& args) {
            QDBusMessage message = QDBusMessage::createMethodCall(ShortcutsBus::kService, ShortcutsBus::kPath,
                                                                  ShortcutsBus::kInterface, method);
            message.setArguments(args);
            QDBusPendingCall pending = client.asyncCall(message, 10000);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // qWaitFor lets Qt deliver the D-Bus messages, while this runs the work the
                    // service put on `loop`; a call that waits needs both to finish.
                    loop.runUntilIdle();
                    return pending.isFinished();
                },
                10000));
            return pending.reply();
        };

        // 20000 characters go in and the draft holds 16000, so a long question is cut and still
        // answered with a normal reply.
        std::string longText(20000, 'x');
        EXPECT_EQ(call("Ask", {QString::fromStdString(longText)}).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(app.draft->size(), 16000u);

        EXPECT_EQ(call("RunQuickAction", {QString("a1"), QString("words")}).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(app.selected, "words");
        const QDBusMessage gone = call("RunQuickAction", {QString("gone"), QString()});
        EXPECT_EQ(gone.errorName(), "ai.tallwick.orvan.Shortcuts.Error.NoAction");
        EXPECT_EQ(gone.errorMessage(), "That action isn’t in your launcher. Choose one from the list.");
        // A number where text is expected gets D-Bus's standard error name, not one of the
        // service's own cases.
        EXPECT_EQ(call("Ask", {42}).errorName(), "org.freedesktop.DBus.Error.InvalidArgs");

        const QDBusMessage minutes = call("GetLatestMinutes", {});
        ASSERT_EQ(minutes.type(), QDBusMessage::ReplyMessage) << minutes.errorMessage().toStdString();
        EXPECT_EQ(minutes.arguments().at(0).toString(), "The minutes");

        const QDBusMessage stop = call("StopAndTranscribe", {});
        EXPECT_EQ(stop.errorName(), "ai.tallwick.orvan.Shortcuts.Error.NoRecording");

        const QDBusMessage suggested = call("SuggestedQuickActions", {});
        EXPECT_EQ(suggested.signature(), "a(ss)");

        // The same as a script does it, with gdbus.
        if (testing::ChildProcess::onPath("gdbus")) {
            QProcess gdbus;
            gdbus.setProcessEnvironment([&] {
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(*address));
                return env;
            }());
            gdbus.start("gdbus",
                        {"call", "--session", "--dest", ShortcutsBus::kService, "--object-path", ShortcutsBus::kPath,
                         "--method", "ai.tallwick.orvan.Shortcuts.QuickActionsMatching", "fix"});
            // The gdbus process calls back into this one, so the wait has to keep the event loop
            // running for the reply to be sent.
            ASSERT_TRUE(QTest::qWaitFor([&] { return gdbus.state() == QProcess::NotRunning; }, 10000));
            // gdbus prints the reply as a tuple; the comma before the last bracket marks its
            // single element, the array of (id, title) pairs.
            EXPECT_EQ(gdbus.readAllStandardOutput().trimmed().toStdString(), "([('a1', 'Fix')],)");
        }
    }
    // Qt keeps named connections until they are disconnected, so this follows the block in which
    // the service and both handles are destroyed.
    QDBusConnection::disconnectFromBus("shortcuts-app");
    QDBusConnection::disconnectFromBus("shortcuts-script");
}

}  // namespace
}  // namespace orvan

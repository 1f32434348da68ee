/*
 * Tests both monitors on a message bus started for each test, where the tests themselves play
 * logind, NetworkManager and unrelated programs. PrivateBusTest starts the bus and hands out named
 * connections; the two fixtures built on it add a signal counter and a fake NetworkManager. The
 * receivers live on the test's thread, so their slots run while a wait turns the event loop. To
 * show that a message was ignored, a test waits for proof that it was delivered, or for the effect
 * of a later one. The tests of the value table and of a missing bus need no daemon.
 */
#include "ui/qt/DesktopConditions.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "os/log/LogCapture.h"
#include "tests/support/ChildProcess.h"

namespace orvan::ui {

// Counts the PrepareForSleep signals a connection sees from anyone: once it has seen a signal, every other
// receiver on that connection has been handed it too.
class SignalCount : public QObject {
    Q_OBJECT
public:
    int seen = 0;
public Q_SLOTS:
    // Connected by its text signature, so the name and the bool must match the SLOT strings used
    // below.
    void prepareForSleep(bool) { ++seen; }
};

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

// Must equal the text that LogindSleepWake logs, as the tests compare whole messages.
constexpr std::string_view kNoLogind = "no logind on the system bus; sleep and wake are not followed";

// A failed assertion here returns from this helper and marks the test as failed, but the calling
// test runs on.
void sendPrepareForSleep(const QDBusConnection& from, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(kManagerPath, kManager, "PrepareForSleep");
    signal << sleeping;
    ASSERT_TRUE(from.send(signal));
}

// A private message bus and connections to it, each a program on the bus.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the daemon the tests are skipped, not failed. The skip leaves only this
        // function, so a derived SetUp has to ask for itself whether to go on.
        if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        daemon_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        // The daemon prints its address on standard output, descriptor 1, once it listens, so
        // reading the line also waits until the bus can be used.
        const auto address = daemon_->readLine();
        ASSERT_TRUE(address.has_value()) << "no private message bus";
        address_ = QString::fromStdString(*address);
    }

    void TearDown() override {
        // Qt keeps connections in a registry by name. If "app" stayed there, the next test's
        // connect("app") would get the old connection to a bus that is gone.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name) {
        // Noted before connecting, so that TearDown also removes a connection that failed.
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    std::unique_ptr<testing::ChildProcess> daemon_;
    QString address_;
    QStringList names_;
};

// A private message bus with the app's connection on it, and a way to play the other side: logind itself
// (the name org.freedesktop.login1) or any other program on the bus.
class LogindBusTest : public PrivateBusTest {
protected:
    void SetUp() override {
        PrivateBusTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function; without
        // this check the code would go on to connect to an empty address.
        if (IsSkipped() || HasFatalFailure()) return;
        app = connect("app");
        ASSERT_TRUE(app.isConnected());
        // The empty service name matches any sender, so the counter also sees the signals that
        // LogindSleepWake must ignore.
        ASSERT_TRUE(app.connect({}, kManagerPath, kManager, "PrepareForSleep", &count, SLOT(prepareForSleep(bool))));
    }

    // Waits until the app's connection has handed out `signals` PrepareForSleep signals in all.
    ::testing::AssertionResult delivered(int signals) {
        if (!QTest::qWaitFor([&] { return count.seen >= signals; }, 10000))
            return ::testing::AssertionFailure() << "only " << count.seen << " of " << signals << " signals came";
        // QtDBus hands signals to their receivers as posted events. The counter may have had its
        // own while another receiver's is still queued, so the queue is emptied before the test
        // looks at the results.
        QCoreApplication::sendPostedEvents();
        return ::testing::AssertionSuccess();
    }

    // QDBusConnection has no default constructor; the empty name gives an unconnected one to hold
    // the place until SetUp.
    QDBusConnection app{QString()};
    SignalCount count;
};

enum class Notice { sleep, wake };

TEST_F(LogindBusTest, SleepAndWakeRunOnTheMainThreadInOrderAndOnlyFromLogind) {
    QDBusConnection logind = connect("fake-logind");
    QDBusConnection other = connect("other-program");
    // The name is taken before observe() runs, which asks the bus for it and would otherwise log
    // that logind is missing.
    ASSERT_TRUE(logind.registerService(kLogin1));

    ScopedLogCapture log;
    std::vector<Notice> notices;
    std::vector<std::thread::id> threads;
    LogindSleepWake source(app);
    source.observe(
        [&] {
            notices.push_back(Notice::sleep);
            threads.push_back(std::this_thread::get_id());
        },
        [&] {
            notices.push_back(Notice::wake);
            threads.push_back(std::this_thread::get_id());
        });
    EXPECT_FALSE(log->contains(kNoLogind));

    sendPrepareForSleep(logind, true);
    sendPrepareForSleep(logind, false);
    // Waiting before another program sends fixes the order of the signals, as the order in which
    // the bus takes messages from different connections is not given.
    ASSERT_TRUE(delivered(2));
    // Anyone else on the bus may send the same signal; only logind is believed.
    sendPrepareForSleep(other, true);
    ASSERT_TRUE(delivered(3));
    sendPrepareForSleep(logind, true);
    // Four signals arrived but three notices are expected: the third signal came from the other
    // program. The fourth shows that the source still listens after ignoring one.
    ASSERT_TRUE(delivered(4));

    EXPECT_EQ(notices, (std::vector{Notice::sleep, Notice::wake, Notice::sleep}));
    for (const std::thread::id thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(LogindBusTest, WithoutLogindSaysSoOnceAndNothingRuns) {
    QDBusConnection other = connect("other-program");
    ScopedLogCapture log;
    int notices = 0;
    LogindSleepWake source(app);
    source.observe([&] { ++notices; }, [&] { ++notices; });

    sendPrepareForSleep(other, true);
    sendPrepareForSleep(other, false);
    // Both signals have reached the app's connection by now, so the zero below means they were
    // turned away, not that they are late.
    ASSERT_TRUE(delivered(2));
    EXPECT_EQ(notices, 0);
    const auto messages = log->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kNoLogind)), 1);
}

TEST(LogindSleepWakeTest, WithoutAnyBusSaysSoOnce) {
    ScopedLogCapture log;
    // No socket exists at this path, so the connection is made but not connected, and observe()
    // cannot subscribe.
    LogindSleepWake source(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus"));
    source.observe([] {}, [] {});
    const auto messages = log->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kNoLogind)), 1);
    // No fixture cleans up here, and a later test uses the same connection name again.
    QDBusConnection::disconnectFromBus("no-bus");
}

TEST(NetworkManagerPathTest, NetworkManagersValuesReadAsThePathTheMonitorsFollow) {
    using Properties = NetworkManagerPath::Properties;
    using Reading = NetworkManagerPath::Reading;
    // The properties are in the order state, connectivity, metered, and the reading in the order
    // available, expensive. So {{60u, {}, 1u}, {false, true}} is a site-only state on a metered
    // connection: offline, yet still expensive.
    struct Case {
        Properties properties;
        Reading reading;
    };
    const Case cases[] = {
        {{}, {true, false}},                       // nothing known
        {{70u, 4u, 2u}, {true, false}},            // connected to the internet, not metered
        {{70u, std::nullopt, 1u}, {true, true}},   // metered
        {{70u, std::nullopt, 3u}, {true, true}},   // guessed metered
        {{70u, std::nullopt, 4u}, {true, false}},  // guessed not metered
        {{20u, 4u, 0u}, {false, false}},           // disconnected: the state wins over the connectivity
        {{30u, {}, {}}, {false, false}},           // disconnecting
        {{50u, {}, {}}, {false, false}},           // local network only
        {{60u, {}, 1u}, {false, true}},            // site only
        {{0u, 1u, {}}, {true, false}},             // unknown state
        {{10u, {}, {}}, {true, false}},            // asleep
        {{40u, {}, {}}, {true, false}},            // connecting
        {{std::nullopt, 4u, {}}, {true, false}},   // no state: the connectivity tells
        {{std::nullopt, 1u, {}}, {false, false}},  // none
        {{std::nullopt, 2u, {}}, {false, false}},  // behind a portal
        {{std::nullopt, 3u, {}}, {false, false}},  // limited
        {{std::nullopt, 0u, {}}, {true, false}},   // unknown connectivity
    };
    for (const Case& c : cases) {
        // A property that is not given shows as 999 in the trace, a value no case uses:
        // "999/4/999" is the case with connectivity alone.
        SCOPED_TRACE(::testing::Message()
                     << c.properties.state.value_or(999) << "/" << c.properties.connectivity.value_or(999) << "/"
                     << c.properties.metered.value_or(999));
        EXPECT_EQ(NetworkManagerPath::reading(c.properties), c.reading);
    }
}

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

constexpr std::string_view kNoNetworkManager =
    "no NetworkManager on the system bus; the network path is taken as online";

// NetworkManager's properties as it offers them on the bus: GetAll and Get answer from `values`, and
// `change` sends PropertiesChanged as NetworkManager does.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    QVariantMap values;
    // Counts the GetAll calls, from which a test can tell reading afresh from following signals.
    int reads = 0;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // For a call it does not know, the object returns false and QtDBus answers the caller with
        // an error.
        if (message.interface() != kProperties || message.arguments().value(0).toString() != kNetworkManager)
            return false;
        if (message.member() == "GetAll") {
            ++reads;
            // The map goes out as the reply's single argument, which is where readAll() looks for
            // it.
            connection.send(message.createReply(values));
        } else if (message.member() == "Get") {
            // Get is declared to return a variant, so the value is wrapped in QDBusVariant;
            // unwrapped it would go out as its bare type.
            connection.send(message.createReply(
                QVariant::fromValue(QDBusVariant(values.value(message.arguments().value(1).toString())))));
        } else {
            return false;
        }
        return true;
    }

    // The signal comes from whichever connection is given, and `interface` can name another one,
    // so a test can also send changes that have to be ignored.
    static void change(const QDBusConnection& from, const QVariantMap& changed, const QStringList& invalidated = {},
                       const QString& interface = kNetworkManager) {
        QDBusMessage signal = QDBusMessage::createSignal(kNetworkManagerPath, kProperties, "PropertiesChanged");
        signal << interface << changed << invalidated;
        ASSERT_TRUE(from.send(signal));
    }
};

using Reading = NetworkManagerPath::Reading;

class NetworkManagerBusTest : public PrivateBusTest {
protected:
    // NetworkManager on the bus under its name, on a connection of its own.
    QDBusConnection startNetworkManager(const QString& name) {
        QDBusConnection bus = connect(name);
        // The object is registered before the name: a monitor that is already waiting reads as
        // soon as the name has an owner, and the object must be there to answer.
        EXPECT_TRUE(bus.registerVirtualObject(kNetworkManagerPath, &manager));
        EXPECT_TRUE(bus.registerService(kNetworkManager));
        return bus;
    }

    ::testing::AssertionResult heard(const std::vector<Reading>& reports, std::size_t count) {
        // More reports than asked for also pass here, so a test that must rule out extra ones
        // checks the size itself.
        if (!QTest::qWaitFor([&] { return reports.size() >= count; }, 10000))
            return ::testing::AssertionFailure() << "only " << reports.size() << " of " << count << " reports came";
        return ::testing::AssertionSuccess();
    }

    FakeNetworkManager manager;
};

TEST_F(NetworkManagerBusTest, FollowsNetworkManagersChangesAndOnlyItsOwn) {
    // The numbers are unsigned because the monitor accepts nothing but uint values; a plain 70
    // would be read as unknown. WirelessEnabled is there as a property the monitor does not use.
    manager.values = {{"State", 70u}, {"Connectivity", 4u}, {"Metered", 2u}, {"WirelessEnabled", true}};
    QDBusConnection nm = startNetworkManager("fake-nm");
    QDBusConnection other = connect("other-program");
    QDBusConnection app = connect("app");

    ScopedLogCapture log;
    std::vector<Reading> reports;
    std::vector<std::thread::id> threads;
    NetworkManagerPath path(app);
    path.start([&](bool available, bool expensive) {
        reports.push_back({available, expensive});
        threads.push_back(std::this_thread::get_id());
    });
    ASSERT_TRUE(heard(reports, 1));
    EXPECT_EQ(reports.back(), (Reading{true, false}));

    FakeNetworkManager::change(nm, {{"State", 20u}});
    ASSERT_TRUE(heard(reports, 2));
    EXPECT_EQ(reports.back(), (Reading{false, false}));
    // Anyone else may send the same signal, and NetworkManager signals its other interfaces the same way:
    // neither moves the path. A change that leaves the reading as it was is not reported.
    FakeNetworkManager::change(other, {{"State", 70u}});
    FakeNetworkManager::change(nm, {{"State", 70u}}, {}, "org.freedesktop.NetworkManager.Device");
    // State 30 is as offline as the 20 before it, so this signal changes the stored state without
    // a report.
    FakeNetworkManager::change(nm, {{"WirelessEnabled", false}, {"State", 30u}});
    FakeNetworkManager::change(nm, {{"Metered", 1u}, {"State", 70u}});
    // The third report is the one for State 70 with Metered 1. Had the other program's State 70
    // been believed, {true, false} would have come in its place and the checks below would fail.
    ASSERT_TRUE(heard(reports, 3));
    EXPECT_EQ(reports.back(), (Reading{true, true}));
    // A property NetworkManager no longer vouches for is unknown again.
    FakeNetworkManager::change(nm, {{"State", 60u}}, {"Metered"});
    ASSERT_TRUE(heard(reports, 4));
    // State 60 makes the path offline. Had Metered kept its 1, the reading would be {false, true}.
    EXPECT_EQ(reports.back(), (Reading{false, false}));
    // Makes sure that the ignored signals and the unchanged reading left no report of their own.
    EXPECT_EQ(reports.size(), 4u);

    EXPECT_FALSE(log->contains(kNoNetworkManager));
    for (const std::thread::id thread : threads) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(NetworkManagerBusTest, WithoutNetworkManagerThePathIsOnlineAndItIsReadWhenItComes) {
    QDBusConnection app = connect("app");
    ScopedLogCapture log;
    std::vector<Reading> reports;
    NetworkManagerPath path(app);
    path.start([&](bool available, bool expensive) { reports.push_back({available, expensive}); });
    // Nobody owns the name yet, so the read fails, and it is this failure that reports the path as
    // online and logs the notice.
    ASSERT_TRUE(heard(reports, 1));
    EXPECT_EQ(reports.back(), (Reading{true, false}));
    EXPECT_TRUE(log->contains(kNoNetworkManager));

    // NetworkManager starts: it is read, and followed.
    manager.values = {{"State", 50u}, {"Metered", 3u}};
    QDBusConnection nm = startNetworkManager("fake-nm");
    // The monitor is not started again: the change of owner alone sets off the read, and State 50
    // with Metered 3 gives offline and expensive.
    ASSERT_TRUE(heard(reports, 2));
    EXPECT_EQ(reports.back(), (Reading{false, true}));
    FakeNetworkManager::change(nm, {{"State", 70u}});
    ASSERT_TRUE(heard(reports, 3));
    // The signal carried State alone; the path is still expensive because Metered 3 was kept from
    // the read.
    EXPECT_EQ(reports.back(), (Reading{true, true}));

    // It leaves: the path is unknown, taken as online.
    ASSERT_TRUE(nm.unregisterService(kNetworkManager));
    // Losing the owner clears the stored values, so the expensive flag goes back to false along
    // with the rest.
    ASSERT_TRUE(heard(reports, 4));
    EXPECT_EQ(reports.back(), (Reading{true, false}));
    const auto messages = log->messages();
    // NetworkManager was missing twice, before it came and after it left, but the notice was
    // logged only the first time.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kNoNetworkManager)), 1);
}

TEST_F(NetworkManagerBusTest, ANewHandlerHearsThePathOnce) {
    manager.values = {{"State", 70u}, {"Metered", 1u}};
    QDBusConnection nm = startNetworkManager("fake-nm");
    QDBusConnection app = connect("app");
    NetworkManagerPath path(app);
    std::vector<Reading> first, second;
    path.start([&](bool available, bool expensive) { first.push_back({available, expensive}); });
    ASSERT_TRUE(heard(first, 1));
    // Nothing has changed on the bus, so this handler hears the path only because start() forgets
    // what was last reported.
    path.start([&](bool available, bool expensive) { second.push_back({available, expensive}); });
    ASSERT_TRUE(heard(second, 1));
    EXPECT_EQ(second.back(), (Reading{true, true}));
    FakeNetworkManager::change(nm, {{"State", 20u}});
    ASSERT_TRUE(heard(second, 2));
    // The replaced handler did not hear of the change to State 20.
    EXPECT_EQ(first.size(), 1u);
    // One read for each start(); the change signal was merged without reading again.
    EXPECT_EQ(manager.reads, 2);
}

TEST(NetworkManagerPathTest, WithoutAnyBusThePathIsOnline) {
    ScopedLogCapture log;
    std::vector<Reading> reports;
    NetworkManagerPath path(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus"));
    path.start([&](bool available, bool expensive) { reports.push_back({available, expensive}); });
    // Without a bus the handler runs inside start(), so the report is already there and the wait
    // ends at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 10000));
    // Compares the whole list, so a second report would fail the test too.
    EXPECT_EQ(reports, (std::vector<Reading>{{true, false}}));
    EXPECT_TRUE(log->contains(kNoNetworkManager));
    QDBusConnection::disconnectFromBus("no-bus");
}

}  // namespace
}  // namespace orvan::ui

#include "DesktopConditionsTests.moc"

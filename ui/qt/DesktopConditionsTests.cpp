#include "ui/qt/DesktopConditions.h"

#include <QDBusMessage>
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
    void prepareForSleep(bool) { ++seen; }
};

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

constexpr std::string_view kNoLogind = "no logind on the system bus; sleep and wake are not followed";

void sendPrepareForSleep(const QDBusConnection& from, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(kManagerPath, kManager, "PrepareForSleep");
    signal << sleeping;
    ASSERT_TRUE(from.send(signal));
}

// A private message bus with the app's connection on it, and a way to play the other side: logind itself
// (the name org.freedesktop.login1) or any other program on the bus.
class LogindBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        daemon_ = std::make_unique<testing::ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const auto address = daemon_->readLine();
        ASSERT_TRUE(address.has_value()) << "no private message bus";
        address_ = QString::fromStdString(*address);
        app = connect("app");
        ASSERT_TRUE(app.isConnected());
        ASSERT_TRUE(app.connect({}, kManagerPath, kManager, "PrepareForSleep", &count, SLOT(prepareForSleep(bool))));
    }

    void TearDown() override {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

    // Waits until the app's connection has handed out `signals` PrepareForSleep signals in all.
    ::testing::AssertionResult delivered(int signals) {
        if (!QTest::qWaitFor([&] { return count.seen >= signals; }, 10000))
            return ::testing::AssertionFailure() << "only " << count.seen << " of " << signals << " signals came";
        QCoreApplication::sendPostedEvents();
        return ::testing::AssertionSuccess();
    }

    QDBusConnection app{QString()};
    SignalCount count;

private:
    std::unique_ptr<testing::ChildProcess> daemon_;
    QString address_;
    QStringList names_;
};

enum class Notice { sleep, wake };

TEST_F(LogindBusTest, SleepAndWakeRunOnTheMainThreadInOrderAndOnlyFromLogind) {
    QDBusConnection logind = connect("fake-logind");
    QDBusConnection other = connect("other-program");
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
    ASSERT_TRUE(delivered(2));
    // Anyone else on the bus may send the same signal; only logind is believed.
    sendPrepareForSleep(other, true);
    ASSERT_TRUE(delivered(3));
    sendPrepareForSleep(logind, true);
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
    ASSERT_TRUE(delivered(2));
    EXPECT_EQ(notices, 0);
    const auto messages = log->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kNoLogind)), 1);
}

TEST(LogindSleepWakeTest, WithoutAnyBusSaysSoOnce) {
    ScopedLogCapture log;
    LogindSleepWake source(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus"));
    source.observe([] {}, [] {});
    const auto messages = log->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(kNoLogind)), 1);
    QDBusConnection::disconnectFromBus("no-bus");
}

TEST(QtNetworkPathTest, ReachabilityReadsAsThePathTheMonitorsFollow) {
    using R = QNetworkInformation::Reachability;
    using Reading = QtNetworkPath::Reading;
    struct Case {
        R reachability;
        bool metered;
        Reading reading;
    };
    const Case cases[] = {
        {R::Online, false, {true, false}},        {R::Online, true, {true, true}},   {R::Unknown, false, {true, false}},
        {R::Disconnected, false, {false, false}}, {R::Local, false, {false, false}}, {R::Site, true, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reachability));
        EXPECT_EQ(QtNetworkPath::reading(c.reachability, c.metered), c.reading);
    }
}

TEST(QtNetworkPathTest, WithoutABackendThePathIsOnline) {
    ScopedLogCapture log;
    std::vector<QtNetworkPath::Reading> reports;
    QtNetworkPath path([] { return nullptr; });
    path.start([&](bool available, bool expensive) { reports.push_back({available, expensive}); });
    EXPECT_EQ(reports, (std::vector<QtNetworkPath::Reading>{{true, false}}));
    EXPECT_TRUE(log->contains("no network information backend; the network path is taken as online"));
}

// The backend is one instance for the whole process; a path that is gone must not be told of its changes.
TEST(QtNetworkPathTest, ReportsTheBackendsChangesWhileItLives) {
    QNetworkInformation* info = QtNetworkPath::defaultBackend();
    if (info == nullptr) GTEST_SKIP() << "no network information backend here";
    auto reports = std::make_shared<std::vector<QtNetworkPath::Reading>>();
    {
        QtNetworkPath path;
        path.start([reports](bool available, bool expensive) { reports->push_back({available, expensive}); });
        ASSERT_EQ(reports->size(), 1u);
        EXPECT_EQ(reports->front(), QtNetworkPath::reading(info->reachability(), info->isMetered()));

        Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Disconnected);
        Q_EMIT info->isMeteredChanged(true);
        ASSERT_EQ(reports->size(), 3u);
        EXPECT_EQ((*reports)[1], (QtNetworkPath::Reading{false, info->isMetered()}));
        EXPECT_EQ((*reports)[2], QtNetworkPath::reading(info->reachability(), true));
    }
    Q_EMIT info->reachabilityChanged(QNetworkInformation::Reachability::Online);
    EXPECT_EQ(reports->size(), 3u);
}

}  // namespace
}  // namespace orvan::ui

#include "DesktopConditionsTests.moc"

#include "ui/qt/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <thread>

#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"

namespace orvan::ui {
namespace {

TEST(SingleInstanceTest, HandoversSurviveTheWireAndLineBreaksCannotForgeItems) {
    const Handover full{.links = {"orvan://settings", "orvan://chat/new?text=a%20b"},
                        .activation = {.token = "tok en", .startupId = "box_TIME12"}};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(full)), full);
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(Handover{})), Handover{});

    // An item holding a line break is left out whole, so it cannot smuggle in a token or another link.
    const Handover forged{.links = {"orvan://a\ntoken stolen", "orvan://b"}, .activation = {}};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(forged)),
              (Handover{.links = {"orvan://b"}, .activation = {}}));
    // A link that would take the message past what the running copy reads is left out; the rest goes.
    const Handover large{
        .links = {"orvan://chat/new?text=" + std::string(SingleInstance::kMaxMessageBytes, 'a'), "orvan://settings"},
        .activation = {.token = "tok", .startupId = std::nullopt}};
    const std::string encoded = SingleInstance::encode(large);
    EXPECT_LE(encoded.size(), SingleInstance::kMaxMessageBytes);
    EXPECT_EQ(SingleInstance::decode(encoded),
              (Handover{.links = {"orvan://settings"}, .activation = {.token = "tok", .startupId = std::nullopt}}));
    // Unknown or malformed lines are ignored.
    EXPECT_EQ(SingleInstance::decode("hello\nlink orvan://x\nwhat ever\ntoken \n"),
              (Handover{.links = {"orvan://x"}, .activation = {}}));
}

TEST(SingleInstanceTest, OnlyTheFirstCopyHoldsTheLock) {
    TemporaryDirectory folder;
    SingleInstance first(folder.path());
    SingleInstance second(folder.path());
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
}

TEST(SingleInstanceTest, AFolderThatIsALinkIsRefusedUntouched) {
    TemporaryDirectory temp;
    const auto mine = temp.path() / "mine";
    createDirectory(mine);
    std::filesystem::create_directory_symlink(mine, temp.path() / "run");
    SingleInstance instance(temp.path() / "run");
    EXPECT_THROW(instance.acquire(), FileError);
    EXPECT_EQ(permissions(mine), 0755u);
    EXPECT_FALSE(std::filesystem::exists(mine / "orvan.lock"));
}

// Runs Qt's events (the socket's) until `done` or 20 s.
template <class Done>
bool pumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// A later copy, on a thread of its own as in a process of its own: hands `sent` over while the test runs Qt's
// events, and says whether the running copy took it.
bool handOverFromLaterCopy(const std::filesystem::path& folder, const Handover& sent) {
    std::atomic<bool> finished = false;
    bool handed = false;
    std::thread later([&] {
        SingleInstance second(folder);
        if (!second.acquire()) handed = second.handOver(sent, std::chrono::seconds(10));
        finished = true;
    });
    pumpUntil([&] { return finished.load(); });
    later.join();
    return handed;
}

// A running copy listening in a fresh folder, its connections timed on a manual clock.
struct SingleInstanceListeningTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(running.acquire());
        ASSERT_TRUE(running.listen([this](Handover handover) { received.push_back(std::move(handover)); }, timers));
    }

    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop timers{clock};
    std::vector<Handover> received;
    SingleInstance running{folder.path()};
    const QString socketPath = QString::fromStdString((folder.path() / "orvan.socket").string());
};

TEST_F(SingleInstanceListeningTest, OversizedAndIdleClientsAreDroppedAndALaterCopyIsStillServed) {
    // A client that sends more than one hand-over may hold, and would then disconnect: cut off, nothing delivered.
    {
        QLocalSocket client;
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(5000));
        const std::string link = "link orvan://chat/new?text=" + std::string(SingleInstance::kMaxMessageBytes, 'a');
        client.write(QByteArray::fromStdString(link + "\n"));
        EXPECT_TRUE(pumpUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_TRUE(pumpUntil([&] { return running.openConnections() == 0; }));
    }
    EXPECT_TRUE(received.empty());

    // A client that connects and sends nothing is dropped after 5 s.
    {
        QLocalSocket client;
        client.connectToServer(socketPath);
        ASSERT_TRUE(client.waitForConnected(5000));
        ASSERT_TRUE(pumpUntil([&] { return running.openConnections() == 1; }));
        timers.advance(std::chrono::seconds(4));
        QCoreApplication::processEvents();
        EXPECT_EQ(client.state(), QLocalSocket::ConnectedState);
        timers.advance(std::chrono::seconds(1));
        EXPECT_TRUE(pumpUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_TRUE(pumpUntil([&] { return running.openConnections() == 0; }));
    }
    EXPECT_TRUE(received.empty());

    // Then a later copy still hands over, and hears that it was taken.
    const Handover sent{.links = {"orvan://settings/usage"}, .activation = {}};
    EXPECT_TRUE(handOverFromLaterCopy(folder.path(), sent));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), sent);
}

TEST_F(SingleInstanceListeningTest, DrippingClientsAreCutFiveSecondsAfterTheirAcceptAndCrowdedOutHandOversFail) {
    // Every place taken by a client that sends a byte now and then and never finishes.
    std::vector<std::unique_ptr<QLocalSocket>> drips;
    for (std::size_t i = 0; i < SingleInstance::kMaxConnections; ++i) {
        drips.push_back(std::make_unique<QLocalSocket>());
        drips.back()->connectToServer(socketPath);
        ASSERT_TRUE(drips.back()->waitForConnected(5000));
    }
    ASSERT_TRUE(pumpUntil([&] { return running.openConnections() == SingleInstance::kMaxConnections; }));
    const auto drip = [&](const char* byte) {
        for (auto& client : drips) {
            client->write(byte);
            ASSERT_TRUE(client->waitForBytesWritten(5000));
        }
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    };
    timers.advance(std::chrono::seconds(3));
    drip("l");
    timers.advance(std::chrono::seconds(1));
    drip("i");

    // A later copy waits in the queue meanwhile and gives up: it says so rather than that it handed its link over.
    const Handover sent{.links = {"orvan://settings/usage"}, .activation = {}};
    EXPECT_FALSE(handOverFromLaterCopy(folder.path(), sent));
    EXPECT_TRUE(received.empty());

    // Five seconds after their accept the drips are cut, whatever they sent since; then a later copy gets through.
    timers.advance(std::chrono::seconds(1));
    EXPECT_TRUE(pumpUntil([&] { return running.openConnections() == 0; }));
    EXPECT_TRUE(pumpUntil([&] {
        return std::ranges::all_of(drips, [](const auto& c) { return c->state() == QLocalSocket::UnconnectedState; });
    }));
    // The copy that gave up is not delivered once a place is free (it told its person it failed); the next one is.
    EXPECT_TRUE(handOverFromLaterCopy(folder.path(), sent));
    EXPECT_EQ(received, std::vector<Handover>{sent});
}

TEST_F(SingleInstanceListeningTest, FortyCopiesStartedTogetherAllHandOver) {
    // More copies than places at once: those past the places wait their turn in the queue.
    constexpr std::size_t kCopies = 40;
    static_assert(kCopies > 2 * SingleInstance::kMaxConnections);
    std::array<std::atomic<bool>, kCopies> handed{};
    std::atomic<std::size_t> finished = 0;
    std::latch together(kCopies);
    std::vector<std::thread> copies;
    for (std::size_t i = 0; i < kCopies; ++i) {
        copies.emplace_back([&, i] {
            SingleInstance later(folder.path());
            const bool second = !later.acquire();
            together.arrive_and_wait();
            const Handover mine{.links = {"orvan://chat/new?text=" + std::to_string(i)}, .activation = {}};
            handed[i] = second && later.handOver(mine, std::chrono::seconds(10));
            ++finished;
        });
    }
    pumpUntil([&] { return finished.load() == kCopies; });
    for (std::thread& copy : copies) copy.join();
    for (std::size_t i = 0; i < kCopies; ++i) EXPECT_TRUE(handed[i]) << "copy " << i;
    std::vector<std::string> links;
    for (const Handover& h : received) links.insert(links.end(), h.links.begin(), h.links.end());
    std::ranges::sort(links);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < kCopies; ++i) expected.push_back("orvan://chat/new?text=" + std::to_string(i));
    std::ranges::sort(expected);
    EXPECT_EQ(links, expected);
    EXPECT_TRUE(pumpUntil([&] { return running.openConnections() == 0; }));
}

TEST(SingleInstanceTest, AHandOverReadWholeButNotAnsweredIsNotReportedAsMade) {
    TemporaryDirectory folder;
    SingleInstance running(folder.path());
    ASSERT_TRUE(running.acquire());
    // A running copy that reads the hand-over to its end and closes without the answer (one that dropped it).
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(QString::fromStdString((folder.path() / "orvan.socket").string())));
    QByteArray read;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        QLocalSocket* copy = silent.nextPendingConnection();
        QObject::connect(copy, &QLocalSocket::readyRead, [&read, copy] { read += copy->readAll(); });
        QObject::connect(copy, &QLocalSocket::disconnected, copy, [copy] {
            copy->close();
            copy->deleteLater();
        });
    });
    const Handover sent{.links = {"orvan://settings"}, .activation = {}};
    EXPECT_FALSE(handOverFromLaterCopy(folder.path(), sent));
    EXPECT_EQ(read.toStdString(), SingleInstance::encode(sent));
}

}  // namespace
}  // namespace orvan::ui

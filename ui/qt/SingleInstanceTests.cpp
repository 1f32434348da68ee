#include "ui/qt/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLocalSocket>

#include <chrono>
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

TEST(SingleInstanceTest, OversizedAndIdleClientsAreDroppedAndALaterCopyIsStillServed) {
    TemporaryDirectory folder;
    ManualClock clock;
    RunLoop timers(clock);
    std::vector<Handover> received;
    SingleInstance running(folder.path());
    ASSERT_TRUE(running.acquire());
    ASSERT_TRUE(running.listen([&received](Handover handover) { received.push_back(std::move(handover)); }, timers));
    const QString socketPath = QString::fromStdString((folder.path() / "orvan.socket").string());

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

    // Then a later copy still hands over, on a thread of its own as in a process of its own.
    const Handover sent{.links = {"orvan://settings/usage"}, .activation = {}};
    bool handed = false;
    std::thread later([&] {
        SingleInstance second(folder.path());
        if (!second.acquire()) handed = second.handOver(sent, std::chrono::seconds(10));
    });
    EXPECT_TRUE(pumpUntil([&] { return !received.empty(); }));
    later.join();
    EXPECT_TRUE(handed);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), sent);
}

}  // namespace
}  // namespace orvan::ui

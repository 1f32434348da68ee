// What a signed-in start asks of the backends: each thing once, however many parts of the app want it, and again
// whenever the account or the data may have changed.

#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <string>

#include "app/chat/ChatsModule.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/windows/AppWindows.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

struct StartRequestsTest : testing::LocalBackendAppFixture {
    StartRequestsTest() : LocalBackendAppFixture(json{{"name", "start requests"}}) {}

    // Starts signed in on a saved session, its restored window shown, and waits until the chat list and the
    // tool prices have come in and the window has drawn.
    void startSignedIn() {
        secrets->write(vault.deviceToken.service, "token", toBytes(local.signInDevice("dev-1")));
        launch();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
        auto& registry = app->windows().registry();
        ASSERT_EQ(registry.roster().entries().size(), 1u);
        registry.window(registry.roster().entries().front().id)->show();
        ASSERT_TRUE(driveFor([this] {
            QApplication::processEvents();
            return !app->chats().sessions().prices() || lists() == 0;
        }));
        pause(std::chrono::milliseconds(300));
    }

    // Runs Qt's events and the loop for `span` of real time.
    void pause(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        driveFor([&] {
            QApplication::processEvents();
            return std::chrono::steady_clock::now() < until;
        });
    }

    std::size_t lists() const { return local.requestsTo("GET", "/v1/chat/sessions"); }
    std::size_t prices() const { return local.requestsTo("GET", "/v1/ai/tool-prices"); }

    ChatModel& windowChat() { return app->chats().model(*app->windows().registry().openScenes().front()); }
};

TEST_F(StartRequestsTest, ASignedInStartAsksTheChatListAndToolPricesOnceForTheSignInAndEveryChatShown) {
    startSignedIn();
    // The sign-in, the window's layout and its chat view as it showed each wanted the list and the prices.
    EXPECT_EQ(lists(), 1u);
    EXPECT_EQ(prices(), 1u);
    // The launcher's chat, shown right after, is served by the same answers.
    QWidget panel;
    QWidget* launcherChat = app->launcherChat().makeView(&panel);
    ASSERT_NE(launcherChat, nullptr);
    launcherChat->resize(760, 600);
    panel.show();
    pause(std::chrono::milliseconds(300));
    EXPECT_EQ(lists(), 1u);
    EXPECT_EQ(prices(), 1u);

    // A chat made on another device comes down the person stream: the list is read again at once.
    httplib::Client client("127.0.0.1", local.port());
    const auto made = client.Post("/local/chat?title=Elsewhere&key=" + local.key(), "", "application/json");
    ASSERT_TRUE(made && made->status == 201);
    ASSERT_TRUE(driveFor([this] { return app->chats().sessions().sessions().empty(); }));
    EXPECT_EQ(app->chats().sessions().sessions().front().title, "Elsewhere");
    EXPECT_EQ(lists(), 2u);

    // Some while later a chat shown binds to the account and reads both again.
    clock.advance(ChatSessions::freshFor);
    windowChat().connect();
    EXPECT_TRUE(driveFor([this] { return lists() < 3 || prices() < 2; }));
}

TEST_F(StartRequestsTest, SigningInAgainAsksTheChatListAndToolPricesAgainOnce) {
    startSignedIn();
    const std::size_t listed = lists();
    const std::size_t priced = prices();
    auto out = spawn(loop, app->account().account()->signOut());
    loop.driveWhile([&out] { return !out.isDone(); });
    loop.runUntilIdle();
    ASSERT_TRUE(app->chats().sessions().sessions().empty());
    ASSERT_FALSE(app->chats().sessions().prices());

    // Within seconds of the first answers: the session is a new one, so nothing of the one before serves it. The
    // window's layout is built again for it and its chat view shown: one request of each serves them all.
    ASSERT_TRUE(signInThroughBrowser());
    EXPECT_TRUE(driveFor([this] {
        QApplication::processEvents();
        return !app->chats().sessions().prices();
    }));
    pause(std::chrono::milliseconds(300));
    EXPECT_EQ(lists(), listed + 1);
    EXPECT_EQ(prices(), priced + 1);
}

}  // namespace
}  // namespace orvan

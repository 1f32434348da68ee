// What a signed-in start asks of the backends: the chat list and the tool prices once for all the parts of the
// app that want them while a request of them is out, and again for each that wants them after it has answered.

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

    // Starts signed in on a saved session and waits until the chat list and the tool prices that the sign-in
    // asked have come in; then shows the restored window and waits until what its chat view asked has come in.
    void startSignedIn() {
        secrets->write(vault.deviceToken.service, "token", toBytes(local.signInDevice("dev-1")));
        app = std::make_unique<OrvanApp>(options());
        watch = app->chats().sessions().changes().observe([this] { ++answers; });
        app->launch();
        settle();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
        // Only the app's loop runs here: the window's Qt events wait until both answers are in.
        ASSERT_TRUE(driveFor([this] { return answers < 2; }));
        EXPECT_EQ(lists(), 1u);  // the sign-in and the window's layout asked in one turn: one request serves both
        EXPECT_EQ(prices(), 1u);
        auto& registry = app->windows().registry();
        ASSERT_EQ(registry.roster().entries().size(), 1u);
        registry.window(registry.roster().entries().front().id)->show();
        awaitAnswers(4);
    }

    // Runs Qt's events and the loop until `count` answers of the list or the prices have come in since the start,
    // then a while longer, so that any request asked meanwhile would be counted.
    void awaitAnswers(int count) {
        EXPECT_TRUE(driveFor([&] {
            QApplication::processEvents();
            return answers < count;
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

    int answers = 0;  // changes of the chat list or the prices (each answer, and each clearing)
    Observable::Subscription watch;
};

TEST_F(StartRequestsTest, EachChatBoundToTheAccountAsksTheChatListAndToolPricesUnlessALoadIsUnderWay) {
    startSignedIn();
    EXPECT_EQ(lists(), 2u);  // the window's chat view, shown once the sign-in's answers were in, asked again
    EXPECT_EQ(prices(), 2u);

    QWidget panel;
    QWidget* launcherChat = app->launcherChat().makeView(&panel);
    ASSERT_NE(launcherChat, nullptr);
    launcherChat->resize(760, 600);
    panel.show();
    awaitAnswers(6);
    EXPECT_EQ(lists(), 3u);  // the launcher's chat, shown after those answers, asked again
    EXPECT_EQ(prices(), 3u);

    // A chat made on another device comes down the person stream: the list is read again at once.
    httplib::Client client("127.0.0.1", local.port());
    const auto made = client.Post("/local/chat?title=Elsewhere&key=" + local.key(), "", "application/json");
    ASSERT_TRUE(made && made->status == 201);
    ASSERT_TRUE(driveFor([this] { return app->chats().sessions().sessions().empty(); }));
    EXPECT_EQ(app->chats().sessions().sessions().front().title, "Elsewhere");
    EXPECT_EQ(lists(), 4u);  // the stream's reload: a change always asks

    windowChat().connect();
    windowChat().connect();
    awaitAnswers(9);
    EXPECT_EQ(lists(), 5u);  // the window's chat bound twice in one turn: one request serves both
    EXPECT_EQ(prices(), 4u);
}

TEST_F(StartRequestsTest, SigningInAgainAsksTheChatListAndToolPricesAgain) {
    startSignedIn();
    const std::size_t listed = lists();
    const std::size_t priced = prices();
    auto out = spawn(loop, app->account().account()->signOut());
    loop.driveWhile([&out] { return !out.isDone(); });
    loop.runUntilIdle();
    ASSERT_TRUE(app->chats().sessions().sessions().empty());
    ASSERT_FALSE(app->chats().sessions().prices());

    answers = 0;
    ASSERT_TRUE(signInThroughBrowser());
    ASSERT_TRUE(driveFor([this] { return answers < 2; }));
    EXPECT_EQ(lists(), listed + 1);  // the new sign-in and the layout built again for it, in one turn
    EXPECT_EQ(prices(), priced + 1);
    awaitAnswers(4);
    EXPECT_EQ(lists(), listed + 2);  // the new layout's chat view, shown once those had answered
    EXPECT_EQ(prices(), priced + 2);
}

}  // namespace
}  // namespace orvan

// A chat turn against the local backend fixture, through the app's own wiring: the person signs in through the
// browser, a turn starts and streams, the app quits mid-answer, and the next start (a new app on the same
// folders and keychain) takes the turn up again from its checkpoint, so that it ends with the whole answer
// while the question was posted once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/views/AccountViewSource.h"
#include "app/chat/ChatTurnsModule.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "chat/turns/ChatTurnHub.h"
#include "chat/turns/TurnCheckpoint.h"
#include "core/jobs/AccountKey.h"
#include "core/service/HTTPTransport.h"
#include "core/service/StreamTransport.h"
#include "launcher/gateway/PlatformProvider.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "tests/support/app/OrvanAppWorld.h"
#include "ui/qt/SingleInstance.h"

namespace orvan {
namespace {

using nlohmann::json;
using testing::LocalBackend;

constexpr int kTurnPieces = 40;

std::string turnPiece(int i) { return "piece " + std::to_string(i) + ". "; }

std::string wholeAnswer() {
    std::string text;
    for (int i = 0; i < kTurnPieces; ++i) text += turnPiece(i);
    return text;
}

// The answer comes in pieces 50 ms apart: two seconds in all, time enough to quit in the middle.
json slowAnswer() {
    json deltas = json::array();
    for (int i = 0; i < kTurnPieces; ++i) deltas.push_back({{"text", turnPiece(i)}, {"pause_ms", 50}});
    return {{"name", "a long answer"}, {"answers", json::array({{{"question", "long story"}, {"deltas", deltas}}})}};
}

struct ChatTurnsEndToEndTest : testing::LocalBackendAppFixture {
    ChatTurnsEndToEndTest() : LocalBackendAppFixture(slowAnswer()) {}
    std::vector<ChatTurnHub::Event> events;
    std::shared_ptr<int> listener = std::make_shared<int>(0);

    // A new app over the same world, its hub observed from the start.
    void start() {
        app = std::make_unique<OrvanApp>(options());
        app->chatTurns().hub().observe(listener, [this](const ChatTurnHub::Event& e) { events.push_back(e); });
        app->launch();
        settle();
    }

    // The browser: opens the sign-in page the app asked for and follows its redirect back to the app's link.
    std::optional<std::string> followSignInPage() {
        std::optional<std::string> location;
        auto follow = [](std::string page) -> Task<std::optional<std::string>> {
            HTTPRequest request;
            request.url = std::move(page);
            auto [body, response] = co_await sharedTransport()->send(std::move(request));
            co_return response.headers.value("Location");
        };
        auto handle = spawn(loop, follow(opened.front()));
        loop.driveWhile([&handle] { return !handle.isDone(); });
        return handle.wait();
    }

    std::filesystem::path checkpoints() { return paths.applicationSupport() / "Orvan" / "Turns"; }
    bool hasCheckpoint() { return std::filesystem::exists(checkpoints()) && !std::filesystem::is_empty(checkpoints()); }

    std::optional<ChatTurnHub::Event::Ended> ended() const {
        for (const auto& e : events) {
            if (const auto* end = std::get_if<ChatTurnHub::Event::Ended>(&e.value)) return *end;
        }
        return std::nullopt;
    }
};

std::string assistantText(const TurnResult& result) {
    std::string text;
    for (const auto& message : result.messages) {
        if (message.role != "assistant") continue;
        for (const auto& part : message.content) {
            if (const auto* t = std::get_if<ChatMessageInfo::Part::Text>(&part.value)) text += t->text;
        }
    }
    return text;
}

TEST_F(ChatTurnsEndToEndTest, ATurnQuitMidAnswerResumesAtTheNextStartAndIsPostedOnce) {
    start();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedOut);

    app->account().views().beginSignIn(false);
    ASSERT_TRUE(driveFor([this] { return opened.empty(); }));
    const auto callback = followSignInPage();
    ASSERT_TRUE(callback.has_value());
    app->receive(ui::Handover{.links = {*callback}, .activation = {}});
    driveFor([this] { return app->account().account()->phase() == AccountPhase::signingIn; });
    settle();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    const auto platform = app->account().provider().platform();
    ASSERT_TRUE(platform.has_value());
    ASSERT_EQ(app->chatTurns().account(), accountKeyText(platform->issuer, platform->subject));

    // A question in a new chat.
    const UUID id = UUID::random();
    TurnCheckpoint::Body body;
    body.text = "Tell me a long story";
    const auto session = app->account().account()->session();
    ASSERT_TRUE(session.has_value() && session->deviceID.has_value());
    TurnCheckpoint checkpoint =
        TurnCheckpoint::make(id, platform->issuer, platform->subject, *session->deviceID, std::nullopt,
                             TurnCheckpoint::NewSession{"local-swift", "", std::nullopt, false,
                                                        "orvan:chat:session:" + UUID::random().lowercase()},
                             body, 0, clock.wallNow());
    ASSERT_TRUE(app->chatTurns().hub().start(checkpoint, "chat_turn", std::nullopt));

    // Part of the answer has come when the app quits.
    auto answerSoFar = [this, id]() -> std::string {
        const auto& turns = app->chatTurns().hub().turns();
        auto it = turns.find(id);
        return it == turns.end() ? std::string() : it->second.progress.text;
    };
    ASSERT_TRUE(driveFor([&] { return answerSoFar().size() < turnPiece(0).size() * 3; }));
    ASSERT_LT(answerSoFar().size(), wholeAnswer().size());
    app->terminate();
    loop.runUntilIdle();
    EXPECT_EQ(quits, 1);
    app.reset();
    loop.runUntilIdle();
    ASSERT_TRUE(hasCheckpoint()) << "the quit keeps the turn's checkpoint";
    ASSERT_FALSE(ended().has_value());
    ASSERT_EQ(local.operationCount(), 1u);

    // The next start restores the session without the browser and takes the turn up where it was.
    opened.clear();
    start();
    ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(driveFor([this] { return !ended().has_value(); }));
    const auto end = *ended();
    EXPECT_TRUE(end.turn.recovered);
    EXPECT_EQ(end.result.state.phase, JobPhase::finished);
    EXPECT_EQ(assistantText(end.result), wholeAnswer());
    EXPECT_FALSE(hasCheckpoint()) << "a finished turn leaves no checkpoint";

    // Posted once: one chat, one turn, one operation.
    ASSERT_TRUE(end.turn.chat.kind == ChatTurnHub::Chat::Kind::session || end.result.session.has_value());
    EXPECT_EQ(local.requestsTo("POST", "/v1/chat/sessions"), 1u);
    std::size_t posts = 0;
    for (const auto& request : local.requests()) {
        if (request.method == "POST" && request.path.ends_with("/turns")) ++posts;
    }
    EXPECT_EQ(posts, 1u);
    EXPECT_EQ(local.operationCount(), 1u);
}

}  // namespace
}  // namespace orvan

#include "chat/window/ChatSessions.h"

#include <gtest/gtest.h>

#include "chat/window/testdata/ChatWorld.h"
#include "core/platform/ChatDocuments.h"

namespace orvan {
namespace {

using namespace testing::chatwindow;

struct ChatSessionsTest : ChatWorld {
    std::string listOf(int n) {
        std::vector<json> items;
        for (int i = 0; i < n; ++i) items.push_back(sessionJSON("c" + std::to_string(i), 1));
        return json{{"items", items}}.dump();
    }
};

TEST_F(ChatSessionsTest, AReloadKeepsChatSessionsOfTheFirstPage) {
    std::vector<json> items{sessionJSON("a", 1), sessionJSON("b", 1, std::nullopt, "chat"),
                            sessionJSON("c", 1, std::nullopt, "canvas")};
    platform.always("GET v1/chat/sessions", 200, json{{"items", items}, {"next_cursor", "more"}}.dump());
    loop.runUntilDone(sessions->reload());
    ASSERT_EQ(sessions->sessions().size(), 2u);
    EXPECT_EQ(sessions->sessions()[1].id, "b");
    EXPECT_EQ(platform.queries.back(), "limit=50&archived=false");
    EXPECT_EQ(count("GET v1/chat/sessions"), 1);  // the next cursor is not followed

    for (const auto& [n, recent] : std::vector<std::pair<int, std::size_t>>{{8, 7}, {7, 7}, {0, 0}}) {
        platform.always("GET v1/chat/sessions", 200, listOf(n));
        loop.runUntilDone(sessions->reload());
        EXPECT_EQ(sessions->recent().size(), recent) << n;
    }
}

TEST_F(ChatSessionsTest, FailuresAndSignOutLeaveTheListAlone) {
    platform.always("GET v1/chat/sessions", 200, listOf(2));
    loop.runUntilDone(sessions->reload());
    platform.always("GET v1/chat/sessions", 500, refusal("platform_unavailable", true));
    EXPECT_THROW(loop.runUntilDone(sessions->reload()), OrvanAPIError);
    EXPECT_EQ(sessions->sessions().size(), 2u);
    sessions->refresh();  // drops the failure
    pump();
    EXPECT_EQ(sessions->sessions().size(), 2u);
    ASSERT_TRUE(sessions->prices());

    account.signedIn.reset();
    const auto calls = platform.calls.size();
    loop.runUntilDone(sessions->reload());
    loop.runUntilDone(sessions->loadPrices());
    EXPECT_EQ(loop.runUntilDone(sessions->preview("c0")), std::nullopt);
    EXPECT_EQ(platform.calls.size(), calls);
    EXPECT_TRUE(sessions->previews().empty());
}

// Counts the requests of the list and of the prices as they are sent; each answer comes a second of the test's
// clock later.
struct ChatSessionsLoadsTest : ChatSessionsTest {
    std::pair<int, int> asked;  // lists, prices
    void SetUp() override {
        ChatSessionsTest::SetUp();
        platform.always("GET v1/chat/sessions", 200, listOf(2));
        http->setBeforeAnswer([this](const HTTPRequest& request) {
            if (request.url.find("v1/chat/sessions?") != std::string::npos) ++asked.first;
            if (request.url.find("v1/ai/tool-prices") != std::string::npos) ++asked.second;
            return sleepFor(clock, std::chrono::seconds(1));
        });
    }
};

// Refreshes while the account's loads are out share them; once they have answered, the next refresh asks again.
TEST_F(ChatSessionsLoadsTest, ARefreshJoinsTheLoadsUnderWayAndAsksAgainOnceTheyAnswered) {
    sessions->refresh();
    sessions->refresh();  // in the same turn: the first is under way from its call
    pump();
    EXPECT_EQ(asked, std::pair(1, 1));
    advance(0.5);
    sessions->refresh();  // both are out, waiting for their answers
    advance(1);
    EXPECT_EQ(asked, std::pair(1, 1));
    EXPECT_EQ(sessions->sessions().size(), 2u);
    EXPECT_TRUE(sessions->prices());

    sessions->refresh();
    advance(1);
    EXPECT_EQ(asked, std::pair(2, 2));

    // A reload a caller asks for always goes out, and a refresh meanwhile joins it.
    auto first = spawn(loop, sessions->reload());
    auto second = spawn(loop, sessions->reload());
    sessions->refresh();
    advance(1);
    EXPECT_EQ(asked, std::pair(4, 3));
}

// A failed load, or one of the account before, serves a refresh only while it is out.
TEST_F(ChatSessionsLoadsTest, AFailedLoadOrOneOfTheAccountBeforeServesNoLaterRefresh) {
    const std::string prices =
        json{{"research_eur_per_thousand", {{"pro", "250"}}}, {"research_input_chars", 1000}}.dump();
    platform.always("GET v1/chat/sessions", 500, refusal("platform_unavailable", true));
    platform.always("GET v1/ai/tool-prices", 500, refusal("platform_unavailable", true));
    sessions->refresh();
    advance(0.5);
    sessions->refresh();
    advance(1);
    EXPECT_EQ(asked, std::pair(1, 1));
    platform.always("GET v1/chat/sessions", 200, listOf(2));
    platform.always("GET v1/ai/tool-prices", 200, prices);
    sessions->refresh();
    advance(1);
    EXPECT_EQ(asked, std::pair(2, 2));
    ASSERT_TRUE(sessions->prices());

    // Another account while both are out: its refresh asks at once, and only its answers are kept.
    sessions->refresh();
    advance(0.5);
    sessions->clear();
    sessions->refresh();
    sessions->refresh();
    advance(0.5);
    EXPECT_EQ(asked, std::pair(4, 4));
    EXPECT_TRUE(sessions->sessions().empty());
    advance(1);
    EXPECT_EQ(asked, std::pair(4, 4));
    EXPECT_EQ(sessions->sessions().size(), 2u);
}

TEST_F(ChatSessionsTest, AReloadStillInFlightWhenTheListIsClearedIsDropped) {
    platform.always("GET v1/chat/sessions", 200, listOf(3));
    // The account goes while the request is out: its answer belongs to the account before.
    http->push([&](const HTTPRequest& request) {
        sessions->clear();
        return platform.answer(request);
    });
    loop.runUntilDone(sessions->reload());
    EXPECT_TRUE(sessions->sessions().empty());
    http->push([&](const HTTPRequest& request) {
        sessions->clear();
        return platform.answer(request);
    });
    loop.runUntilDone(sessions->loadPrices());
    EXPECT_EQ(sessions->prices(), std::nullopt);
}

TEST_F(ChatSessionsTest, PreviewsCountDocumentsAndCutTheLastAnswer) {
    const std::string question = ChatDocuments::encode({{"Selection from Mail.txt", "text/plain", 3, "sel", false, ""},
                                                        {"selection from x.txt", "text/plain", 3, "doc", false, ""},
                                                        {"notes.md", "text/markdown", 3, "doc", false, ""}},
                                                       "what?");
    const std::string answer(900, 'a');
    json reply = messageJSON("a1", "assistant", answer);
    reply["created_at"] = "2024-05-01T12:00:00Z";
    // A documents block in an answer is never counted.
    platform.on(
        "GET v1/chat/sessions/c1/messages", 200,
        messagesPage({messageJSON("u1", "user", question), reply,
                      messageJSON("a0", "assistant", ChatDocuments::encode({{"x", "t", 1, "y", false, ""}}, "z"))},
                     3));
    auto preview = loop.runUntilDone(sessions->preview("c1"));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->selections, 1);
    EXPECT_EQ(preview->files, 2);
    EXPECT_EQ(preview->at, std::nullopt);  // the last answer is "a0", which has no date
    platform.on("GET v1/chat/sessions/c2/messages", 200, messagesPage({messageJSON("u1", "user", question), reply}, 3));
    preview = loop.runUntilDone(sessions->preview("c2"));
    EXPECT_EQ(preview->excerpt, std::string(700, 'a'));
    EXPECT_TRUE(preview->at);

    // Cached until the session changes; a change reloads the list and announces the id.
    EXPECT_EQ(loop.runUntilDone(sessions->preview("c2")), preview);
    EXPECT_EQ(count("GET v1/chat/sessions/c2/messages"), 1);
    std::vector<std::optional<std::string>> announced;
    auto watch = sessions->sessionChanges().observe([&] { announced.push_back(sessions->lastChangedSession()); });
    const int lists = count("GET v1/chat/sessions");
    sessions->changed("c2");
    sessions->changed(std::nullopt);
    pump();
    EXPECT_EQ(announced, (std::vector<std::optional<std::string>>{"c2", std::nullopt}));
    EXPECT_EQ(sessions->previews().count("c2"), 0u);
    EXPECT_EQ(sessions->previews().count("c1"), 1u);
    EXPECT_EQ(count("GET v1/chat/sessions"), lists + 2);

    const auto empty = ChatSessions::makePreview({messageJSON("u", "user", question).get<ChatMessageInfo>()});
    EXPECT_EQ(empty.excerpt, "");
    EXPECT_EQ(empty.files + empty.selections, 3);
}

TEST_F(ChatSessionsTest, TheTurnListenerReloadsAndCountsFinishedChats) {
    ChatTurnHub::Turn turn;
    const int lists = count("GET v1/chat/sessions");
    turns->handle({ChatTurnHub::Event::Changed{turn}});
    turns->handle({ChatTurnHub::Event::Adopted{UUID::random(), "s"}});
    pump();
    EXPECT_EQ(count("GET v1/chat/sessions"), lists);
    turns->handle({ChatTurnHub::Event::Ended{turn, {JobState::finished(), {}, 1, std::nullopt}}});
    turns->handle({ChatTurnHub::Event::Ended{turn, {JobState::stopped(), {}, 1, std::nullopt}}});
    turns->handle({ChatTurnHub::Event::Failed{turn, std::nullopt, "x"}});
    pump();
    EXPECT_EQ(count("GET v1/chat/sessions"), lists + 3);
    ASSERT_EQ(account.saved.size(), 1u);
    EXPECT_EQ(account.saved[0], TimeSaved::Event::chatFinished(false, true));

    account.signedIn.reset();
    turns->begin();
    EXPECT_FALSE(turns->hub().isBound());
    account.signedIn = CachedSession{"iss", "sub", std::nullopt, std::nullopt, *URL::parse(kBase), "dev-1"};
    turns->begin();
    EXPECT_TRUE(turns->hub().isBound());
}

}  // namespace
}  // namespace orvan

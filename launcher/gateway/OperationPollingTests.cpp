#include "launcher/gateway/OperationPolling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/launcher/OperationTestSupport.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;
using testing::OperationTest;

class PollTest : public OperationTest {
protected:
    TaskHandle<void> startPoll(std::shared_ptr<PlatformRun> run) {
        auto made = AnswerStream::make();
        collected = consume(std::move(made.first));
        return start(poll(*provider, std::move(run), made.second));
    }
    std::vector<std::string> urls() {
        std::vector<std::string> all;
        for (const HTTPRequest& request : transport->fake.requests()) all.push_back(request.url);
        return all;
    }
    std::shared_ptr<Collected> collected;
};

TEST_F(PollTest, AppliesEventsAfterTheCursorInOrderUntilTheOperationEnds) {
    transport->fake.reply(200, R"({"events":[
        {"id":3,"kind":"delta","data":{"text":"old"}},
        {"id":5,"kind":"delta","data":{"text":"a"}},
        {"kind":"delta","data":{"text":"no id"}},
        {"id":7,"kind":"delta","data":{"text":"c"}},
        {"id":6,"kind":"delta","data":{"text":"late"}},
        {"id":8,"kind":"delta","data":{"text":5}},
        {"id":9,"kind":"usage"}],
        "next_cursor":9,"execution":"running","funding":"reserved"})");
    transport->fake.reply(200, R"({"events":[],"execution":"succeeded","funding":"reserved"})");
    transport->fake.reply(200, R"({"events":[{"id":10,"kind":"delta","data":{"text":"!"}}],
        "execution":"succeeded","funding":"settled"})");
    auto run = makeRun("op-1", 4);
    auto handle = startPoll(run);
    // "next_cursor" asks again at once; an unfinished funding waits 0.5 s.
    EXPECT_THAT(urls(), ElementsAre("https://platform.test/base/v1/ai/operations/op-1?after=4",
                                    "https://platform.test/base/v1/ai/operations/op-1?after=9"));
    EXPECT_EQ(storedRuns().at(0).cursor, 9);
    loop.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.wait());
    EXPECT_THAT(collected->pieces, ElementsAre("a", "c", "!"));
    EXPECT_EQ(run->text, "ac!");
    EXPECT_EQ(run->cursor, 10);
    EXPECT_TRUE(run->terminal);
    EXPECT_EQ(transport->fake.lastRequest().method, "GET");
}

// A server whose pages always name a "next_cursor" without an event past the cursor: the poll asks from the
// named cursor when it lies ahead, and otherwise waits its pause rather than asking again at once. The server
// ends the operation (and names no cursor) on its twentieth request, so a poll that asked at once for ever still comes
// to an end.
TEST_F(PollTest, APageThatDoesNotMoveTheCursorIsNotAskedForAgainAtOnce) {
    int asked = 0;
    transport->fake.setFallback([&asked](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        const std::string body = ++asked >= 20
                                     ? R"({"events":[],"execution":"succeeded","funding":"settled"})"
                                     : R"({"events":[{"id":2,"kind":"delta","data":{"text":"old"}}],"next_cursor":7,)"
                                       R"("execution":"running","funding":"reserved"})";
        return std::make_pair(toBytes(body), response);
    });
    auto run = makeRun("op-1", 4);
    auto handle = startPoll(run);
    // From after=4 the page names 7: asked again at once from 7; there it names 7 again: a pause.
    EXPECT_THAT(urls(), ElementsAre("https://platform.test/base/v1/ai/operations/op-1?after=4",
                                    "https://platform.test/base/v1/ai/operations/op-1?after=7"));
    EXPECT_FALSE(handle.isDone());
    loop.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(urls().size(), 3u);
    EXPECT_EQ(urls().back(), "https://platform.test/base/v1/ai/operations/op-1?after=7");
    EXPECT_EQ(run->cursor, 4);  // no event was applied
    EXPECT_TRUE(collected->pieces.empty());
    handle.cancel();
    loop.runUntilIdle();
}

TEST_F(PollTest, EventsAtTheCursorAreNotAppliedAgain) {
    // The saved cursor's own event, and a page that repeats the last applied one, come back from the server.
    transport->fake.reply(200, R"({"events":[
        {"id":4,"kind":"delta","data":{"text":"[saved]"}},
        {"id":5,"kind":"delta","data":{"text":"e"}},
        {"id":5,"kind":"delta","data":{"text":"[twice]"}}],
        "next_cursor":5,"execution":"running","funding":"reserved"})");
    transport->fake.reply(200, R"({"events":[{"id":5,"kind":"delta","data":{"text":"[again]"}}],
        "execution":"succeeded","funding":"settled"})");
    auto run = makeRun("op-1", 4, "abcd");
    auto handle = startPoll(run);
    ASSERT_TRUE(handle.isDone());
    EXPECT_NO_THROW(handle.wait());
    EXPECT_THAT(collected->pieces, ElementsAre("e"));
    EXPECT_EQ(run->text, "abcde");
    EXPECT_EQ(run->cursor, 5);
}

TEST_F(PollTest, UnsuccessfulEndsGiveTheOutcomeError) {
    transport->fake.reply(200, R"({"events":[{"id":1,"kind":"delta","data":{"text":"x"}}],
        "execution":"failed","funding":"released","error_code":"provider_rejected"})");
    auto run = makeRun();
    auto handle = startPoll(run);
    EXPECT_EQ(platformErrorOf(handle), PlatformError("provider_rejected"));
    EXPECT_TRUE(run->terminal);
    EXPECT_EQ(storedRuns().at(0).cursor, 1);  // saved before the end was looked at
    EXPECT_FALSE(storedRuns().at(0).terminal);
}

TEST(OperationPathTest, TheIdStaysOneSegment) {
    EXPECT_EQ(operationPath("/"), "/v1/ai/operations/%2F");
    EXPECT_EQ(operationPath("%2F"), "/v1/ai/operations/%252F");
    EXPECT_EQ(operationPath("?"), "/v1/ai/operations/%3F");
    EXPECT_EQ(operationPath("a/../b"), "/v1/ai/operations/a%2F..%2Fb");
    // Ids that would name another route once joined are refused: the id came from a reply.
    for (const char* id : {"", ".", ".."}) {
        EXPECT_EQ(testing::errorOf<PlatformError>([&] { operationPath(id); }, PlatformError("none")),
                  PlatformError("invalid_response"))
            << id;
    }
}

TEST(OutcomeError, CodeAndDetail) {
    EXPECT_EQ(
        outcomeError(nlohmann::json::parse(R"({"execution":"partial","stop_reason":"max_output_tokens",
                                                     "max_output_tokens":4096})")),
        PlatformError("output_incomplete", {{"max_output_tokens", "4096"}, {"stop_reason", "max_output_tokens"}}));
    EXPECT_EQ(outcomeError(nlohmann::json::parse(R"({"error_code":"x","stop_reason":7})")), PlatformError("x"));
    EXPECT_EQ(outcomeError(nlohmann::json::object()), PlatformError("outcome_unknown"));
    EXPECT_EQ(outcomeError(nlohmann::json::array()), PlatformError("outcome_unknown"));
}

TEST_F(PollTest, CancelRemovesTheRunOnlyWhenAccepted) {
    auto run = makeRun("op-9");
    diskRuns()->save(*run);
    transport->fake.reply(503, R"({"error":{"code":"platform_unavailable"}})");
    start(cancelOperation(provider, "op-9", run));
    EXPECT_EQ(storedRuns().size(), 1u);
    EXPECT_EQ(transport->fake.requestCount(), 1u);  // no retry

    transport->fake.reply(200, "{}");
    start(cancelOperation(provider, "op-9", run));
    EXPECT_TRUE(storedRuns().empty());
    const HTTPRequest request = transport->fake.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://platform.test/base/v1/ai/operations/op-9/cancel");
    EXPECT_EQ(toString(request.body), "{}");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "orvan:chat:cancel:" + run->key);
}

}  // namespace
}  // namespace orvan

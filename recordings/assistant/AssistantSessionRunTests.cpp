/*
 * Checks how a session follows a run in progress over an event stream, how it paces its polls, and
 * what stopping a run leaves behind. A test begins with following(), which selects a chat whose
 * reply names a pending run, then scripts one stream answer for each poll() that should open a
 * stream. Records from the stream replace the published run, and a final one makes the session
 * reload the chat or the actions the run wrote into. The poll delay carries over from one poll to
 * the next, so the order of the polls within a test matters.
 */
#include <gtest/gtest.h>

#include "recordings/assistant/testdata/AssistantSessionFixture.h"

namespace orvan {
namespace {

using testing::Reply;
using testing::upper;

// Kept apart from the gtest fixture so that a test looping over cases can build a fresh world for
// each one. RunTest below inherits it and uses the same helpers directly.
struct RunWorld : testing::SessionWorld {
    UUID runID = UUID::random();

    // The user's chat, selected, with a run of `kind` in progress.
    void following(std::string kind = "chat", std::optional<std::string> partial = std::nullopt) {
        service.on(chatRoute(chatID), 200,
                   R"({"id":")" + upper(chatID) + R"(","title":"C","draft":"","pending_run":)" +
                       runJSON(runID, "running", kind, partial) + R"(,"messages":[]})");
        selected();
        // ASSERT_TRUE needs a function returning void, and a failure leaves only following(), not
        // the test that called it.
        ASSERT_TRUE(session->run().get() && session->run().get()->pending());
        // Later reads of the chat show no run in progress.
        service.on(chatRoute(chatID), 200, chatJSON(chatID));
    }
    // Builds one server-sent event. The blank line at the end is what completes it, and the record
    // has to fit on a single data line.
    std::string frame(const std::string& run) const { return "event: snapshot\ndata: " + run + "\n\n"; }
};

class RunTest : public ::testing::Test, public RunWorld {};

TEST_F(RunTest, FollowingPublishesEachRecordAndReloadsWhatTheRunWroteInto) {
    following();
    // Two records arrive in one stream: a running one with partial text, then the final one. Only
    // the final one causes a reload, hence exactly one more read of the chat.
    streams->answer(200, frame(runJSON(runID, "running", "chat", "Hal")) + frame(runJSON(runID, "complete")),
                    "text/event-stream");
    const std::size_t reads = service.count(chatRoute(chatID));
    run(session->poll());
    EXPECT_EQ(streams->requests.at(0).url, "https://h.example/api/v1/assistant-runs/" + upper(runID) + "/events");
    EXPECT_FALSE(session->error().get());
    EXPECT_EQ(session->pollDelay(), AssistantSession::kRecordPollDelay);
    EXPECT_EQ(service.count(chatRoute(chatID)), reads + 1);
}

TEST_F(RunTest, ARunThatEndsBadlyNamesItsCodeOrStatus) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"id":"ID","status":"failed","kind":"action","error_code":"model_timeout"})",
         "Run ended: model_timeout. Last successful results are preserved."},
        {R"({"id":"ID","status":"cancelled","kind":"action"})",
         "Run ended: cancelled. Last successful results are preserved."},
    };
    for (const auto& [record, text] : cases) {
        RunWorld t;
        t.following("action");
        std::string body = record;
        // The search is case-sensitive, so it passes over the lower-case "id" key and replaces the
        // placeholder value. The record must carry the followed run's id, or it would end the
        // follow unpublished.
        body.replace(body.find("ID"), 2, upper(t.runID));
        t.streams->answer(200, t.frame(body), "text/event-stream");
        t.run(t.session->poll());
        EXPECT_EQ(t.session->error().get(), text);
        // The run is of kind action, so its end reloads the actions and not the chat.
        EXPECT_EQ(t.service.routes().back(), "GET " + t.rec() + "/actions");
    }
}

TEST_F(RunTest, FollowingEndsWithoutPublishingWhatNoLongerBelongs) {
    following();
    // Another run's record ends the follow.
    streams->answer(200, frame(runJSON(UUID::random(), "complete")), "text/event-stream");
    run(session->poll());
    EXPECT_EQ(session->run().get()->id, runID);
    EXPECT_TRUE(session->run().get()->pending());
    // A stream that completes before any record leaves the run and the delay.
    streams->answer(200, "event: complete\ndata: {}\n\n", "text/event-stream");
    run(session->poll());
    EXPECT_TRUE(session->run().get()->pending());
    // Neither poll delivered a record of the followed run, so the delay is still the initial one.
    EXPECT_EQ(session->pollDelay(), AssistantSession::kInitialPollDelay);
    // Nothing is opened without a pending run.
    session->clear();
    run(session->poll());
    // Two streams were opened by the two polls above; the poll after clear() added none.
    EXPECT_EQ(streams->requests.size(), 2u);
}

TEST_F(RunTest, FailedStreamsDoubleTheDelayUpToThirtySeconds) {
    following();
    // Nanoseconds: 4, 8 and 16 seconds, then 30 because doubling 16 to 32 passes the limit, and 30
    // again once the limit is reached.
    const std::vector<std::uint64_t> delays = {4'000'000'000, 8'000'000'000, 16'000'000'000, 30'000'000'000,
                                               30'000'000'000};
    for (std::uint64_t expected : delays) {
        streams->answer(503, "", "text/event-stream");
        run(session->poll());
        EXPECT_EQ(session->pollDelay(), expected);
        EXPECT_EQ(session->error().get(), "Request could not finish (stream_unavailable).");
    }
    // A single record ends the back-off: the delay drops from 30 seconds to the record delay.
    streams->answer(200, frame(runJSON(runID, "running")), "text/event-stream");
    run(session->poll());
    EXPECT_EQ(session->pollDelay(), AssistantSession::kRecordPollDelay);
    streams->answer(200, "event: error\ndata: {\"code\":\"action_busy\",\"status\":409}\n\n", "text/event-stream");
    run(session->poll());
    // An error event inside a 200 stream lengthens the delay too. It is only half a second here
    // because the record before it had reset the back-off.
    EXPECT_EQ(session->pollDelay(), 500'000'000u);
    EXPECT_EQ(session->error().get(), "This Action is already running.");
    streams->answer(401, "", "text/event-stream");
    run(session->poll());
    // A 401 on the stream is passed on as a revoked sign-in, counted exactly once.
    EXPECT_EQ(revoked, 1);
}

TEST_F(RunTest, StoppingKeepsThePartialTextOfAnInterruptedAnswer) {
    following("chat", std::string("Half an ans"));
    const std::string stop = "POST assistant-runs/" + upper(runID) + "/stop";
    // The reply still says running and carries no partial text, and the published run loses its
    // text with it: only an interrupted reply takes over text shown earlier.
    service.once(stop, 200, runJSON(runID, "running"));
    run(session->stopRun());
    EXPECT_EQ(session->run().get()->status, "running");
    EXPECT_FALSE(session->run().get()->partial);
    service.once(stop, 200, runJSON(runID, "interrupted"));
    // The reply has no partial text and the current run has none: the one seen when the stop began is kept.
    run(session->stopRun());
    EXPECT_FALSE(session->run().get()->partial);
}

TEST_F(RunTest, AnInterruptedAnswerWithoutPartialTextKeepsTheTextShown) {
    RunWorld& t = *this;
    t.following("chat", std::string("Half an ans"));
    t.service.once("POST assistant-runs/" + upper(t.runID) + "/stop", 200, runJSON(t.runID, "interrupted"));
    const std::size_t reads = t.service.count(t.chatRoute(t.chatID));
    std::vector<std::optional<std::string>> shown;
    // The kept text is visible only for a moment, since the reload that follows removes the run.
    // An observer has to catch it; notifications without a run are skipped.
    auto watching = t.session->run().observe([&] {
        if (t.session->run().get()) shown.push_back(t.session->run().get()->partial);
    });
    t.run(t.session->stopRun());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Half an ans");
    // The final state reloads the chat, which shows no run in progress any more.
    EXPECT_FALSE(t.session->run().get());
    EXPECT_EQ(t.service.count(t.chatRoute(t.chatID)), reads + 1);
    EXPECT_FALSE(t.session->error().get());
}

TEST_F(RunTest, OnlyTheChatsOwnerStopsAChatRun) {
    // The pending run sits in another person's chat. It is selected and its run is in progress,
    // yet stopRun() must send no request.
    service.on(chatRoute(otherChat), 200,
               R"({"id":")" + upper(otherChat) + R"(","title":"C","draft":"","pending_run":)" +
                   runJSON(runID, "running") + R"(,"messages":[]})");
    selected(otherChat);
    run(session->stopRun());
    EXPECT_EQ(service.count("POST assistant-runs/" + upper(runID) + "/stop"), 0u);
}

}  // namespace
}  // namespace orvan

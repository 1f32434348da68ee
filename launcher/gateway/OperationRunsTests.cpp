/*
 * Drives stream() and resume() through a provider whose platform calls and event streams are
 * scripted, then checks what the reader received, which requests went out and which run files
 * stayed on disk. Plain calls take their scripted replies in the order they are queued, so each
 * test queues them in the order the run asks: model list, access, create, then a cancel or poll.
 * Event streams have a script of their own. Background work moves on only when a test runs the
 * loop or advances the clock, which lets a test stop a run in mid-course and change the identity
 * there.
 */
#include "launcher/gateway/OperationRuns.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/launcher/OperationTestSupport.h"

namespace orvan {
namespace {

using ::testing::ElementsAre;
using testing::OperationTest;

// Offers one callable, visible chat model, "m.1", which is also the default of request(); any
// other name counts as unusable.
constexpr const char* kModelList =
    R"({"items":[{"id":"m.1","display_name":"M","kind":"chat","callable":true,"hidden":false,)"
    R"("capabilities":[],"max_input_bytes":100000,"max_output_tokens":1000}]})";
// The order matters: "caught_up" takes its verdict from the snapshot read before it. Without that
// snapshot the operation would be an empty object and the run would end with an error instead of
// success.
constexpr const char* kSucceeded =
    "id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Hi\"}}\n\n"
    "event: snapshot\ndata: {\"operation\":{\"execution\":\"succeeded\"}}\n\nevent: caught_up\ndata: {}\n\n";

class RunTest : public OperationTest {
protected:
    LLMRequest request(std::string model = "m.1") {
        return LLMRequest("Be brief.", {LLMMessage(LLMRole::user, "Hello")}, std::move(model));
    }
    // The model list and the access of a new run.
    void scriptPreamble() {
        // Queued in the order a new run asks: the model check comes before the account check.
        // Swapped, each call would get the other's body.
        transport->fake.reply(200, kModelList);
        transport->fake.reply(200, testing::accessJSON(validFor(3600)));
    }
    // Every platform call the script does not answer gets this 200 reply.
    void answerEveryCall(std::string body) {
        // The body is moved into the handler because the handler outlives this call and may answer
        // many requests.
        transport->fake.setFallback([body = std::move(body)](const HTTPRequest& request) {
            HTTPResponse response;
            response.status = 200;
            response.url = request.url;
            return std::make_pair(toBytes(body), response);
        });
    }
    // Leaves out the model list and access requests, so that index 0 is the first create call and
    // later ones are a second create or a cancel.
    std::vector<HTTPRequest> posts() {
        std::vector<HTTPRequest> all;
        for (const HTTPRequest& r : transport->fake.requests()) {
            if (r.method == "POST") all.push_back(r);
        }
        return all;
    }
};

// The directory itself is checked, not just its list of runs, so even an empty folder left behind
// would fail the test.
TEST_F(RunTest, SignedOutEndsAtOnceWithoutRequestOrFile) {
    provider->detach();
    auto collected = consume(stream(provider, request(), std::nullopt));
    EXPECT_TRUE(collected->ended);
    EXPECT_EQ(codeOf(*collected), "auth_required");
    EXPECT_EQ(transport->fake.requestCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(provider->runs().directory()));
}

// The single request is the model list: the run ends there, before the access call and before
// anything is written.
TEST_F(RunTest, UnusableModelEndsWithModelHidden) {
    transport->fake.reply(200, kModelList);
    auto collected = consume(stream(provider, request("m.other"), std::nullopt));
    EXPECT_EQ(codeOf(*collected), "model_hidden");
    EXPECT_EQ(transport->fake.requestCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(provider->runs().directory()));
}

TEST_F(RunTest, NewRunIsSavedThenCreatedWithItsKeyThenFollowedToTheEnd) {
    scriptPreamble();
    std::vector<PlatformRun> onDiskAtCreate;
    transport->fake.push([&](const HTTPRequest&) {
        // Read while the create call is still unanswered. This proves the order: the run is on
        // disk before the platform can have made an operation, so an interruption at this point
        // leaves something to resume.
        onDiskAtCreate = storedRuns();
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(std::string(R"({"id":"op-1"})")), response);
    });
    streams->events(kSucceeded);
    auto collected = consume(stream(provider, request(), std::string("action-7")));
    ASSERT_TRUE(collected->ended);
    EXPECT_FALSE(collected->error) << codeOf(*collected);
    EXPECT_THAT(collected->pieces, ElementsAre("Hi"));

    ASSERT_EQ(onDiskAtCreate.size(), 1u);
    const PlatformRun& saved = onDiskAtCreate[0];
    EXPECT_FALSE(saved.id);
    EXPECT_EQ(saved.actionID, "action-7");
    EXPECT_EQ(saved.model, "m.1");
    // 36 characters is the text form of a UUID with its hyphens; the next check also requires it
    // to be in upper case.
    EXPECT_EQ(saved.key.size(), 36u);
    EXPECT_EQ(saved.key, UUID::parse(saved.key)->uppercase());
    const HTTPRequest create = posts().at(0);
    EXPECT_EQ(create.url, "https://platform.test/base/v1/ai/operations");
    EXPECT_EQ(create.headers.value("Idempotency-Key"), "orvan:chat:action:" + saved.key);
    nlohmann::json body = nlohmann::json::parse(toString(create.body));
    // The idempotency header and the body's source_id carry the same value, both built from the
    // key in the run file.
    EXPECT_EQ(body["source_id"], "orvan:chat:action:" + saved.key);
    EXPECT_EQ(body["feature"], "chat");
    EXPECT_EQ(body["model"], "m.1");
    // The saved body matches what was sent, so a later resume can repeat the call without building
    // the request again.
    EXPECT_EQ(nlohmann::json::parse(toString(*saved.body)), body);
    EXPECT_EQ(streams->requests.at(0).url, "https://platform.test/base/v1/ai/operations/op-1/events");
    EXPECT_TRUE(storedRuns().empty());
}

// A second refusal naming an account does not lead to a third create call; it becomes
// "account_unavailable". Both creates use one key although the second body adds account_id.
TEST_F(RunTest, PlanAccountRefusalRetriesOnceWithTheNamedAccount) {
    scriptPreamble();
    const std::string refusal = R"({"error":{"code":"plan_account_required","detail":{"account_id":"acc-team"}}})";
    transport->fake.reply(403, refusal);
    transport->fake.reply(200, testing::accessJSON(validFor(3600)));
    transport->fake.reply(403, refusal);
    transport->fake.reply(200, testing::accessJSON(validFor(3600)));  // forced by the second refusal
    transport->fake.reply(200, testing::accessJSON(validFor(3600)));  // forced by "account_unavailable"
    auto collected = consume(stream(provider, request(), std::nullopt));
    EXPECT_EQ(codeOf(*collected), "account_unavailable");
    const auto creates = posts();
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_FALSE(nlohmann::json::parse(toString(creates[0].body)).contains("account_id"));
    EXPECT_EQ(nlohmann::json::parse(toString(creates[1].body))["account_id"], "acc-team");
    EXPECT_EQ(creates[0].headers.value("Idempotency-Key"), creates[1].headers.value("Idempotency-Key"));
    // Model list, access, create, access for the named account, create, then the two forced
    // refreshes: 1 + 1 + 1 + 1 + 1 + 2 = 7.
    EXPECT_EQ(transport->fake.requestCount(), 7u);
    EXPECT_TRUE(storedRuns().empty());
}

TEST_F(RunTest, CreateReplyWithoutIdKeepsTheRunAndResumeSendsTheSameCall) {
    scriptPreamble();
    // The id is a number, not a string, so the reply is unusable. The platform may still have
    // created the operation, which is why the run must stay on disk with its key.
    transport->fake.reply(200, R"({"id":5})");
    auto first = consume(stream(provider, request(), std::nullopt));
    EXPECT_EQ(codeOf(*first), "invalid_response");
    ASSERT_EQ(storedRuns().size(), 1u);
    PlatformRun kept = storedRuns()[0];
    EXPECT_FALSE(kept.id);

    // Only the create reply is queued: resume asks for neither the model list nor access again,
    // but goes straight to the saved call.
    transport->fake.reply(200, R"({"id":"op-2"})");
    streams->events(kSucceeded);
    auto second = consume(resume(provider, kept));
    EXPECT_FALSE(second->error) << codeOf(*second);
    const auto creates = posts();
    ASSERT_EQ(creates.size(), 2u);
    // Compared byte for byte, not as parsed JSON: the repeated call must be the same request under
    // the same key.
    EXPECT_EQ(creates[0].body, creates[1].body);
    EXPECT_EQ(creates[0].headers.value("Idempotency-Key"), creates[1].headers.value("Idempotency-Key"));
    EXPECT_TRUE(storedRuns().empty());
}

TEST_F(RunTest, StoppedReaderCancelsTheOperationWhileSignedIn) {
    scriptPreamble();
    transport->fake.reply(200, R"({"id":"op-1"})");
    // The last argument keeps the stream open after these bytes. If it closed without "caught_up",
    // the attempt would count as failed and the run would go into its retry pause.
    streams->events("id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Hi\"}}\n\n", true);
    transport->fake.reply(200, "{}");  // the cancel
    TaskHandle<void> reader;
    auto collected = consume(stream(provider, request(), std::nullopt), &reader);
    EXPECT_THAT(collected->pieces, ElementsAre("Hi"));
    reader.cancel();
    // The cancel call is made by a task of its own, which gets its turn only when the loop runs.
    loop.runUntilIdle();
    const auto all = posts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].url, "https://platform.test/base/v1/ai/operations/op-1/cancel");
    // "orvan:chat:action:" is 18 characters long, so substr(18) leaves the bare run key. The
    // cancel call uses that key under its own prefix.
    EXPECT_EQ(all[1].headers.value("Idempotency-Key"),
              "orvan:chat:cancel:" + all[0].headers.value("Idempotency-Key")->substr(18));
    EXPECT_TRUE(storedRuns().empty());
}

TEST_F(RunTest, StoppedReaderWhileQuittingKeepsTheRunForResume) {
    scriptPreamble();
    transport->fake.reply(200, R"({"id":"op-1"})");
    streams->events("id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Hi\"}}\n\n", true);
    TaskHandle<void> reader;
    consume(stream(provider, request(), std::nullopt), &reader);
    // Must come before the reader stops: the same stop without it would cancel the operation and
    // remove the run, as in the test above.
    provider->prepareForQuit();
    reader.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 1u);
    ASSERT_EQ(storedRuns().size(), 1u);
    PlatformRun kept = storedRuns()[0];
    EXPECT_FALSE(kept.cancelRequested);
    // Cursor and text have to be saved as a pair. With "Hi" saved but the cursor still at 0, event
    // 1 would be delivered again and the answer would read "HiHi".
    EXPECT_EQ(kept.cursor, 1);
    EXPECT_EQ(kept.text, "Hi");

    // After a restart: the saved text first, then only what follows the cursor.
    streams->events(
        "id: 2\nevent: delta\ndata: {\"data\":{\"text\":\" there\"}}\n\n"
        "event: snapshot\ndata: {\"operation\":{\"execution\":\"succeeded\"}}\n\n"
        "event: caught_up\ndata: {}\n\n");
    auto resumed = consume(resume(provider, kept));
    EXPECT_FALSE(resumed->error) << codeOf(*resumed);
    EXPECT_THAT(resumed->pieces, ElementsAre("Hi", " there"));
    // The saved cursor goes out as Last-Event-ID, so "Hi" comes from the file and only " there"
    // from the stream.
    EXPECT_EQ(streams->requests.back().headers.value("Last-Event-ID"), "1");
}

TEST_F(RunTest, ResumeRefusesAnotherIdentityAndDropsARunWithoutBody) {
    auto other = makeRun();
    other->subject = "subject-2";
    diskRuns()->save(*other);
    auto refused = consume(resume(provider, *other));
    EXPECT_EQ(codeOf(*refused), "auth_required");
    // The refused run is still there under its own subject: resume must not delete a file that
    // belongs to another identity.
    EXPECT_EQ(diskRuns()->load("subject-2", "https://issuer.test").size(), 1u);

    auto empty = makeRun();
    // With neither an id to follow nor a body to create from, the run can never proceed, so its
    // file is removed instead of being listed again.
    empty->id.reset();
    diskRuns()->save(*empty);
    auto dropped = consume(resume(provider, *empty));
    EXPECT_EQ(codeOf(*dropped), "invalid_request");
    EXPECT_TRUE(storedRuns().empty());
    EXPECT_EQ(transport->fake.requestCount(), 0u);
}

TEST_F(RunTest, IdentityChangeEndsWithCancellationAndLeavesTheFileAlone) {
    auto run = makeRun();
    diskRuns()->save(*run);
    streams->events("id: 1\nevent: delta\ndata: {\"data\":{\"text\":\"Hi\"}}\n\n", true);
    auto collected = consume(resume(provider, *run));
    attach("subject-2");
    // The reader is waiting for the next chunk and compares the identity only when bytes arrive.
    // This lone newline completes no event; it just wakes the reader so that it notices the
    // change.
    streams->bodies.at(0).yield(toBytes(std::string("\n")));
    loop.runUntilIdle();
    EXPECT_TRUE(endedWith<CancellationError>(*collected));
    ASSERT_EQ(storedRuns().size(), 1u);
    // The file still equals the run as saved before resume: the progress made in memory by event 1
    // is not written once the identity has changed.
    EXPECT_EQ(storedRuns()[0], *run);
}

TEST_F(RunTest, SignOutWhileTheRunPausesDropsItForGood) {
    // The run is left pausing between platform calls: before its next poll, before the next try of a call,
    // or before its next attempt at the event stream. Whatever it would ask next is answered, so that a run
    // going on under the new identity shows (as a request, a piece of text or a file).
    struct Case {
        const char* name;
        // Runs before the run is saved and resumed, so a case can also change the run itself, such
        // as taking away its id to force a create call.
        std::function<void(PlatformRun&)> script;
        const char* text;  // read before the pause
    };
    const std::vector<Case> cases = {
        {"poll pause",
         [&](PlatformRun&) {
             // A 404 on the event stream means the operation is not streamed, which sends the run
             // to polling. The poll then reports it as still running, so the run pauses before
             // asking again.
             streams->status(404);  // not streamed: polled
             transport->fake.reply(200, R"({"events":[{"id":1,"kind":"delta","data":{"text":"a"}}],
                 "execution":"running","funding":"reserved"})");
         },
         "a"},
        {"poll call retry pause",
         [&](PlatformRun&) {
             streams->status(404);
             transport->fake.reply(503, R"({"error":{"code":"platform_unavailable"}})");
         },
         ""},
        {"create call retry pause",
         [&](PlatformRun& run) {
             // Without an id but with a body, resume starts at the create call; the 503 then
             // leaves it waiting to try that call again.
             run.id.reset();
             run.body = toBytes(std::string(R"({"model":"m.1","feature":"chat"})"));
             transport->fake.reply(503, R"({"error":{"code":"platform_unavailable"}})");
         },
         ""},
        {"stream retry pause", [&](PlatformRun&) { streams->status(503); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends signed in as "subject-2", so the next one begins with a new sign-in, and
        // the loop is run to finish the file work of the sign-out.
        provider->detach();
        attach();
        loop.runUntilIdle();
        auto run = makeRun();
        c.script(*run);
        diskRuns()->save(*run);
        auto collected = consume(resume(provider, *run));
        // Shows that the run really is pausing; a run that had already ended would pass the later
        // checks without testing anything.
        ASSERT_FALSE(collected->ended);
        ASSERT_EQ(storedRuns().size(), 1u);
        const std::size_t calls = transport->fake.requestCount();
        const std::size_t opens = streams->requests.size();

        // Signed out (the person's runs are deleted) and in as someone else before the pause ends.
        provider->detach();
        // Lets the deletion of the run files finish first, so a file found later could only have
        // been written by the old run.
        loop.runUntilIdle();
        EXPECT_TRUE(storedRuns().empty());
        attach("subject-2");
        answerEveryCall(R"({"events":[{"id":2,"kind":"delta","data":{"text":"b"}}],
            "execution":"running","funding":"reserved"})");
        streams->status(404);  // the new identity's stream would be polled
        // Moves the clock past the pause so the old run wakes up. It must then notice the new
        // identity before it sends a request or saves.
        loop.advance(std::chrono::seconds(30));
        loop.runUntilIdle();

        EXPECT_TRUE(endedWith<CancellationError>(*collected));
        EXPECT_EQ(collected->text(), c.text);
        EXPECT_TRUE(storedRuns().empty());
        EXPECT_EQ(transport->fake.requestCount(), calls);
        EXPECT_EQ(streams->requests.size(), opens);
        // The 404 queued for the new identity was never used. Left in place, it would answer the
        // next case's first stream; the fallback is cleared for the same reason.
        streams->script.clear();
        transport->fake.setFallback(nullptr);
    }
}

TEST_F(RunTest, SignOutWhileTheRunIsSavedDropsItForGood) {
    // File work on a loop of its own: a save waits until the test lets it land.
    RunLoop files(clock);
    testing::BlockingWorkOnLoop fileWork(files);
    PlatformProvider::Options options = providerOptions();
    options.streamTransport = streams;
    options.fileExecutor = &fileWork;
    provider = PlatformProvider::create(std::move(options));
    struct Case {
        const char* name;
        std::function<AnswerStream()> start;  // leaves the run task waiting for a save
    };
    const std::vector<Case> cases = {
        {"new run, before its create call",
         [&] {
             scriptPreamble();
             return stream(provider, request(), std::nullopt);
         }},
        {"created run, before it is followed",
         [&] {
             auto run = makeRun();
             run->id.reset();
             run->body = toBytes(std::string(R"({"model":"m.1","feature":"chat"})"));
             diskRuns()->save(*run);
             transport->fake.reply(200, R"({"id":"op-5"})");
             return resume(provider, *run);
         }},
    };
    // Answers any call a surviving run might make, so that it would show up as a higher request
    // count.
    answerEveryCall(R"({"id":"op-6","events":[],"execution":"running","funding":"reserved"})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->detach();
        attach();
        files.runUntilIdle();
        auto collected = consume(c.start());
        const std::size_t calls = transport->fake.requestCount();
        const std::size_t opens = streams->requests.size();

        provider->detach();
        attach("subject-2");
        streams->status(404);  // the new identity's stream would be polled
        files.runUntilIdle();  // the save lands, then the sign-out deletes the file
        loop.runUntilIdle();
        // A task resumed on one loop can queue work on the other, so both are run once more. After
        // a single round, a late save that brought the file back could still be waiting unseen.
        files.runUntilIdle();
        loop.runUntilIdle();

        EXPECT_TRUE(endedWith<CancellationError>(*collected));
        EXPECT_TRUE(storedRuns().empty());
        EXPECT_EQ(transport->fake.requestCount(), calls);
        EXPECT_EQ(streams->requests.size(), opens);
        streams->script.clear();
    }
}

TEST_F(RunTest, ResumeOfAStoppedRunWithoutIdCreatesCancelsThenFollows) {
    auto run = makeRun();
    run->id.reset();
    run->cancelRequested = true;
    run->body = toBytes(std::string(R"({"model":"m.1","feature":"chat"})"));
    diskRuns()->save(*run);
    // The create reply comes first because the cancel call needs the operation's id in its path:
    // "op-5" from this reply appears in the cancel URL below.
    transport->fake.reply(200, R"({"id":"op-5"})");
    transport->fake.reply(200, "{}");
    streams->events(
        "event: snapshot\ndata: {\"operation\":{\"execution\":\"canceled\"}}\n\n"
        "event: caught_up\ndata: {}\n\n");
    auto collected = consume(resume(provider, *run));
    // Having asked for the cancel does not make the end a success: a snapshot that says "canceled"
    // reaches the reader as this error.
    EXPECT_EQ(codeOf(*collected), "outcome_unknown");
    const auto all = posts();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].headers.value("Idempotency-Key"), "orvan:chat:action:" + run->key);
    EXPECT_EQ(all[1].url, "https://platform.test/base/v1/ai/operations/op-5/cancel");
    EXPECT_EQ(all[1].headers.value("Idempotency-Key"), "orvan:chat:cancel:" + run->key);
    EXPECT_TRUE(storedRuns().empty());  // terminal: removed
}

TEST_F(RunTest, AccessRefusalsEndOnlyAfterAForcedRefresh) {
    struct Case {
        std::string flags;
        std::string code;
        std::size_t requests;
    };
    // A given view_reason becomes the error code; without one the code is "entitlement_required".
    // The 3 requests are the model list, the access call and its forced repeat, so no create call
    // is made.
    const std::vector<Case> cases = {
        {R"("can_view":false,"view_reason":"team_plan_required","can_spend":false)", "team_plan_required", 3},
        {R"("can_view":false,"can_spend":false)", "entitlement_required", 3},
    };
    for (const Case& c : cases) {
        provider->detach();
        attach();
        // The request count runs on across the cases, so each one is measured from its own start.
        const std::size_t before = transport->fake.requestCount();
        transport->fake.reply(200, kModelList);
        const std::string access = testing::accessJSON(validFor(3600), "personal", "acc-personal", "personal", c.flags);
        transport->fake.reply(200, access);
        transport->fake.reply(200, access);
        auto collected = consume(stream(provider, request(), std::nullopt));
        EXPECT_EQ(codeOf(*collected), c.code);
        EXPECT_EQ(transport->fake.requestCount() - before, c.requests) << c.code;
        EXPECT_EQ(transport->fake.lastRequest().url, "https://platform.test/base/v1/me/access");
    }
}

}  // namespace
}  // namespace orvan

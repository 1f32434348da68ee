#include "core/jobs/ServerJobMapping.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

ServerJob job(std::string_view text) { return jsonDecode<ServerJob>(parseJson(text)); }

JobState serverWaiting(std::optional<std::string> reason, std::optional<std::int64_t> place = std::nullopt) {
    JobState s;
    s.phase = JobPhase::waiting;
    s.reason = std::move(reason);
    s.place = place;
    return s;
}

TEST(ServerJobMappingTests, DecodesServerJobsTolerantly) {
    ServerJob queued = job(R"({"state":"queued","queue":{"position":3},"revision":7,"kind":5})");
    ASSERT_TRUE(queued.queue);
    EXPECT_EQ(queued.queue->position, 3);
    EXPECT_EQ(queued.revision, 7);
    EXPECT_EQ(queued.kind, std::nullopt);

    ServerJob odd = job(R"({"state":"queued","queue":"x","revision":"seven","error":{"code":4},
                           "subject":{"kind":"canvas","canvas_id":"c1"},"platform_operation_ids":["a",1],
                           "not_responding":"yes","progress":{"done":1}})");
    EXPECT_EQ(odd.queue, std::nullopt);
    EXPECT_EQ(odd.revision, std::nullopt);
    EXPECT_EQ(odd.error, std::nullopt);
    EXPECT_EQ(odd.platformOperationIDs, std::nullopt);
    EXPECT_EQ(odd.notResponding, std::nullopt);
    EXPECT_EQ(odd.progress, std::nullopt);
    ASSERT_TRUE(odd.subject);
    EXPECT_EQ(odd.subject->canvasID, "c1");

    EXPECT_THROW(job(R"({"id":"j1"})"), JsonError);
    EXPECT_THROW(job(R"({"state":3})"), JsonError);
    EXPECT_THROW(job(R"({"state":null})"), JsonError);

    EXPECT_EQ(ServerJob::make("failed", {.id = "j", .queuePosition = 2, .errorCode = "bad"}),
              job(R"({"id":"j","state":"failed","queue":{"position":2},"error":{"code":"bad"}})"));
}

TEST(ServerJobMappingTests, MapsServerJobsToOutcomes) {
    struct Case {
        std::string json;
        std::optional<std::string> audioOnDevice;
        std::optional<std::string> thisOn;
        MappingOutcome expected;
    };
    JobState partial;
    partial.phase = JobPhase::finished;
    partial.flags = {"partial"};
    partial.failedOutputs = std::vector<std::string>{};
    JobState partialWith = partial;
    partialWith.failedOutputs = std::vector<std::string>{"pdf"};
    JobState waitingDevice = serverWaiting("device");
    waitingDevice.deviceID = "mac-2";
    JobState uploading = JobState::running(std::string("sending_audio"), JobProgress{1, 4, "parts"});

    const std::vector<Case> cases = {
        {R"({"state":"queued","queue":{"position":3}})",
         {},
         {},
         MappingOutcome::withState(serverWaiting("server_queue", 3))},
        {R"({"state":"queued","queue":"x"})", {}, {}, MappingOutcome::withState(serverWaiting("server_queue"))},
        {R"({"state":"waiting","waiting_for":"audio"})", "mac-1", "mac-1", MappingOutcome::localDelivery()},
        {R"({"state":"waiting","waiting_for":"audio"})", "mac-1", "mac-2",
         MappingOutcome::withState(JobState::waiting("audio"))},
        {R"({"state":"waiting","waiting_for":"audio"})", std::nullopt, std::nullopt,
         MappingOutcome::withState(JobState::waiting("audio"))},
        {R"({"state":"waiting","waiting_for":"device","device_id":"mac-1"})",
         {},
         "mac-1",
         MappingOutcome::localJob(JobState::queued("slot"))},
        {R"({"state":"waiting","waiting_for":"device","device_id":"mac-2"})",
         {},
         "mac-1",
         MappingOutcome::withState(waitingDevice)},
        {R"({"state":"waiting","waiting_for":"device","device_id":"mac-2"})",
         {},
         std::nullopt,
         MappingOutcome::withState(waitingDevice)},
        {R"({"state":"waiting","waiting_for":"device"})",
         {},
         "mac-1",
         MappingOutcome::withState(serverWaiting("device"))},
        {R"({"state":"waiting","waiting_for":"credit"})", {}, {}, MappingOutcome::withState(serverWaiting("credit"))},
        {R"({"state":"waiting"})", {}, {}, MappingOutcome::withState(serverWaiting(std::nullopt))},
        {R"({"state":"running","kind":"upload","progress":{"done":1,"total":4,"unit":"parts"}})",
         {},
         {},
         MappingOutcome::withState(uploading)},
        {R"({"state":"running","kind":"chat"})", {}, {}, MappingOutcome::withState(JobState::running())},
        {R"({"state":"running","kind":"research"})",
         {},
         {},
         MappingOutcome::withState(JobState::running(std::string("research_running")))},
        {R"({"state":"paused"})", {}, {}, MappingOutcome::withState(JobState::paused("person"))},
        {R"({"state":"needs_attention","error":{"code":"folder_moved"}})",
         {},
         {},
         MappingOutcome::withState(JobState::needsAttention("folder_moved"))},
        {R"({"state":"needs_attention"})", {}, {}, MappingOutcome::withState(JobState::needsAttention("bug"))},
        {R"({"state":"succeeded"})", {}, {}, MappingOutcome::withState(JobState::finished())},
        {R"({"state":"partial"})", {}, {}, MappingOutcome::withState(partial)},
        {R"({"state":"partial","error":{"failed_outputs":["pdf"]}})", {}, {}, MappingOutcome::withState(partialWith)},
        {R"({"state":"failed","error":{}})", {}, {}, MappingOutcome::withState(JobState::failed("bug"))},
        {R"({"state":"failed","error":{"code":"quota"}})",
         {},
         {},
         MappingOutcome::withState(JobState::failed("quota"))},
        {R"({"state":"cancelled"})", {}, {}, MappingOutcome::withState(JobState::stopped())},
        {R"({"state":"canceled"})", {}, {}, MappingOutcome::withState(JobState::stopped())},
        {R"({"state":"Succeeded"})", {}, {}, MappingOutcome::withState(JobState::running())},
        // The not-responding mark: on live rows, never on ended ones or on local outcomes.
        {R"({"state":"running","not_responding":true})",
         {},
         {},
         MappingOutcome::withState(JobState::running().with("not_responding"))},
        {R"({"state":"waiting","waiting_for":"credit","not_responding":true})",
         {},
         {},
         MappingOutcome::withState(serverWaiting("credit").with("not_responding"))},
        {R"({"state":"mystery","not_responding":true})",
         {},
         {},
         MappingOutcome::withState(JobState::running().with("not_responding"))},
        {R"({"state":"succeeded","not_responding":true})", {}, {}, MappingOutcome::withState(JobState::finished())},
        {R"({"state":"failed","not_responding":true})", {}, {}, MappingOutcome::withState(JobState::failed("bug"))},
        {R"({"state":"waiting","waiting_for":"audio","not_responding":true})", "d", "d",
         MappingOutcome::localDelivery()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobMapping::orvanJob(job(c.json), c.audioOnDevice, c.thisOn), c.expected) << c.json;
    }
    EXPECT_EQ(MappingOutcome::localDelivery().state(), std::nullopt);
    EXPECT_EQ(MappingOutcome::localJob(JobState::queued("slot")).state(), JobState::queued("slot"));
}

TEST(ServerJobMappingTests, MapsRecordingJobStates) {
    EXPECT_EQ(JobMapping::parvelsJob("queued", 2), serverWaiting("server_queue", 2));
    EXPECT_EQ(JobMapping::parvelsJob("waiting_capacity", 4), serverWaiting("capacity", 4));
    EXPECT_EQ(JobMapping::parvelsJob("waiting_credit", 4), JobState::waiting("credit"));
    EXPECT_EQ(JobMapping::parvelsJob("not_responding", std::nullopt), JobState::running().with("not_responding"));
    EXPECT_EQ(JobMapping::parvelsJob("ending", std::nullopt), JobState::stopping("cancelling"));
    EXPECT_EQ(JobMapping::parvelsJob("running", 1), JobState::running());
    EXPECT_EQ(JobMapping::parvelsJob("whatever", 1), JobState::running());
}

TEST(ServerJobMappingTests, MapsRefusedCreateCalls) {
    JobState accountCapacity = serverWaiting("capacity");
    accountCapacity.backoff = CapacityBackoff::standard();
    accountCapacity.capacity = CapacityBound::account;
    accountCapacity.retryWhenOwnCallEnds = true;
    JobState platformCapacity = accountCapacity;
    platformCapacity.capacity = CapacityBound::platform;
    platformCapacity.retryWhenOwnCallEnds = false;
    JobState credit = JobState::failed("credit");
    credit.charged = false;
    JobState limit = JobState::failed("limit");
    limit.charged = false;
    JobState busy = serverWaiting("other_device");
    busy.operationID = "op-1";
    JobState readAgain = JobState::starting();
    readAgain.readAgain = true;

    struct Case {
        std::string code;
        bool retryable;
        std::optional<std::string> bound;
        bool budgetLeft;
        std::int64_t conflicts;
        JobState expected;
    };
    const std::vector<Case> cases = {
        {"rate_limited", true, "payer", true, 0, accountCapacity},
        {"rate_limited", false, "person", false, 0, accountCapacity},
        {"rate_limited", true, std::nullopt, true, 0, platformCapacity},
        {"rate_limited", true, "model", true, 0, platformCapacity},
        {"feature_required", true, {}, true, 0, JobState::needsAttention("bug")},
        {"feature_unknown", false, {}, true, 0, JobState::needsAttention("bug")},
        {"insufficient_credit", true, {}, true, 0, credit},
        {"usage_limit_reached", false, {}, true, 0, limit},
        {"session_busy", true, {}, true, 0, busy},
        {"session_revision_conflict", true, {}, true, 2, readAgain},
        {"session_revision_conflict", true, {}, true, 3, JobState::needsAttention("changed_elsewhere")},
        {"model_retired", true, {}, true, 0, JobState::failed("model_retired")},
        {"storage_limit_reached", true, {}, true, 0, JobState::failed("storage_limit_reached")},
        {"gateway_busy", false, {}, true, 0, JobState::starting()},
        {"gateway_busy", false, {}, false, 0, JobState::waiting("network")},
        {"odd_code", false, {}, true, 0, JobState::failed("odd_code")},
        {"odd_code", true, {}, true, 0, JobState::starting()},
        {"Network", false, {}, true, 0, JobState::failed("Network")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            JobMapping::createRefused(c.code, c.retryable, c.bound, std::string("op-1"), c.budgetLeft, c.conflicts),
            c.expected)
            << c.code;
    }
    EXPECT_EQ(JobMapping::createOutcomeUnknown(true), JobState::starting());
    EXPECT_EQ(JobMapping::createOutcomeUnknown(false), JobState::needsAttention("outcome_unknown"));
}

TEST(ServerJobMappingTests, MapsOperations) {
    auto op = [](std::string_view text) { return jsonDecode<JobMapping::Operation>(parseJson(text)); };
    JobState length = JobState::finished();
    length.note = "state.finished.length";
    JobState charged = JobState::failed("credit");
    charged.charged = true;
    charged.textKept = true;
    JobState chargedLimit = JobState::failed("limit");
    chargedLimit.charged = true;
    chargedLimit.textKept = true;
    auto state = [](JobState s) { return MappingOutcome::withState(std::move(s)); };

    struct Case {
        std::string json;
        bool folderStep;
        MappingOutcome expected;
    };
    const std::vector<Case> cases = {
        {R"({"execution":"queued"})", false, state(JobState::waiting("server_queue"))},
        {R"({"execution":"dispatch_intent"})", false, state(JobState::running())},
        {R"({"execution":"running","mode":"research","progress":"compacting"})", false,
         state(JobState::running(std::string("compacting")))},
        {R"({"execution":"running","progress":"compacting"})", false,
         state(JobState::running(std::string("compacting")))},
        {R"({"execution":"running","mode":"research","progress":"queued"})", false,
         state(JobState::running(std::string("research_queued")))},
        {R"({"execution":"running","mode":"research","progress":"running"})", false,
         state(JobState::running(std::string("research_running")))},
        {R"({"execution":"running","progress":"queued"})", false, state(JobState::running())},
        {R"({"execution":"running","mode":"research","progress":7})", false, state(JobState::running())},
        {R"({"execution":"succeeded","terminal_reason":"tool_calls"})", true,
         MappingOutcome::folderJob(JobState::running(std::string("investigating")))},
        {R"({"execution":"succeeded","terminal_reason":"tool_calls"})", false, state(JobState::finished())},
        {R"({"execution":"succeeded","stop_reason":"max_output_tokens"})", false, state(length)},
        {R"({"execution":"failed","error_code":"insufficient_credit"})", false, state(charged)},
        {R"({"execution":"failed","error":{"code":"usage_limit_reached"}})", false, state(chargedLimit)},
        {R"({"execution":"failed","error_code":"model_hidden","error":{"code":"other"}})", false,
         state(JobState::failed("model_hidden"))},
        {R"({"execution":"failed","error":"broken"})", false, state(JobState::failed("bug"))},
        {R"({"execution":"failed"})", false, state(JobState::failed("bug"))},
        {R"({"execution":"canceled"})", false, state(JobState::stopped())},
        {R"({"execution":"cancelled"})", false, state(JobState::stopped())},
        {R"({"execution":"outcome_unknown"})", false, state(JobState::needsAttention("outcome_unknown"))},
        {R"({"execution":"new_word"})", false, state(JobState::running())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobMapping::operation(op(c.json), c.folderStep), c.expected) << c.json;
    }
    for (const char* bad : {R"({})", R"({"execution":1})", R"({"execution":"running","mode":1})",
                            R"({"execution":"failed","error_code":5})", R"({"execution":"x","stop_reason":[]})"}) {
        EXPECT_THROW(op(bad), JsonError) << bad;
    }
}

TEST(ServerJobMappingTests, StreamErrors) {
    EXPECT_EQ(JobMapping::streamError("auth_required"), MappingOutcome::refreshTokenAndReconnect());
    EXPECT_EQ(JobMapping::streamError("AUTH_REQUIRED"), std::nullopt);
    EXPECT_EQ(JobMapping::streamError("network"), std::nullopt);
}

}  // namespace
}  // namespace orvan

/*
 * These tests fix the text forms, equality and JSON of the records around a job: item references,
 * account keys, executors, remote ids, events and errors. Parsing an unknown word gives nullopt,
 * while decoding a bad document throws JsonError.
 */
#include "core/jobs/Job.h"

#include <unordered_set>

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

// The parts are joined without escaping, so an id may itself contain the separator: chat "a:b"
// becomes "chat:a:b", and only the first colon divides kind from id. An empty subject still leaves
// the bar in place.
TEST(JobRecords, TextForms) {
    EXPECT_EQ(toString(ItemRef::chat("42")), "chat:42");
    EXPECT_EQ(toString(ItemRef::chat("a:b")), "chat:a:b");
    EXPECT_EQ(toString(ItemRef::recording("r")), "recording:r");
    EXPECT_EQ(toString(AccountKey{"https://id.example", ""}), "https://id.example|");
    EXPECT_EQ(toString(AccountKey{"iss", "sub"}), "iss|sub");
}

// Kind and id both count for equality and hashing. Of the three entries the repeated chat "1"
// collapses, while canvas "1" stays separate, leaving two.
TEST(JobRecords, ItemRefsAreKeys) {
    std::unordered_set<ItemRef> items{ItemRef::chat("1"), ItemRef::canvas("1"), ItemRef::chat("1")};
    EXPECT_EQ(items.size(), 2u);
    EXPECT_NE(ItemRef::chat("1"), ItemRef::canvas("1"));
}

TEST(JobRecords, ExecutorStrings) {
    EXPECT_EQ(parseJobExecutor("device"), JobExecutor::device);
    EXPECT_EQ(parseJobExecutor("platform"), JobExecutor::platform);
    EXPECT_EQ(parseJobExecutor("backend"), JobExecutor::backend);
    EXPECT_EQ(parseJobExecutor("Device"), std::nullopt);
    EXPECT_EQ(nlohmann::json(JobExecutor::backend), "backend");
    EXPECT_THROW(jsonDecode<JobExecutor>(parseJson(R"("Backend")")), JsonError);
}

// The id list is written even when empty and must be present when read; the other members are left
// out when unset. The cursor has to be a whole number, so 1.5 is refused, not rounded.
TEST(JobRecords, JobRemoteJson) {
    EXPECT_EQ(writeJson(nlohmann::json(JobRemote{})), R"({"serverJobIDs":[]})");
    EXPECT_EQ(jsonDecode<JobRemote>(parseJson(R"({"serverJobIDs":[]})")), JobRemote{});
    EXPECT_THROW(jsonDecode<JobRemote>(parseJson("{}")), JsonError);
    EXPECT_THROW(jsonDecode<JobRemote>(parseJson(R"({"serverJobIDs":[],"cursor":1.5})")), JsonError);

    // The values are positional and follow the member order of JobRemote, so reordering its
    // members would shift them.
    const JobRemote full{"op", "s", "rec", "run", 17, {"a", "b"}, "subj"};
    const auto json = nlohmann::json(full);
    EXPECT_EQ(json.at("operationID"), "op");
    EXPECT_EQ(json.at("cursor"), 17);
    EXPECT_EQ(jsonDecode<JobRemote>(json), full);
}

// Both members of each record are required: half an identity is an error, not a partly filled key.
TEST(JobRecords, AccountAndItemJson) {
    EXPECT_EQ(jsonDecode<AccountKey>(nlohmann::json(AccountKey{"i", "s"})), (AccountKey{"i", "s"}));
    EXPECT_EQ(jsonDecode<ItemRef>(parseJson(R"({"kind":"canvas","id":"7"})")), ItemRef::canvas("7"));
    EXPECT_THROW(jsonDecode<ItemRef>(parseJson(R"({"kind":"canvas"})")), JsonError);
    EXPECT_THROW(jsonDecode<AccountKey>(parseJson(R"({"issuer":"i"})")), JsonError);
}

// Two events are equal only when both their case and their payload match. A removed event carries
// just an id, so asking it for a changed job gives a null pointer that callers have to check.
TEST(JobRecords, EventsCompareByCaseAndPayload) {
    const UUID a = UUID::random();
    EXPECT_EQ(JobEvent::removed(a), JobEvent::removed(a));
    EXPECT_NE(JobEvent::removed(a), JobEvent::removed(UUID::random()));
    EXPECT_NE(JobEvent::epochChanged(1), JobEvent::epochChanged(2));
    EXPECT_EQ(JobEvent::epochChanged(3).newEpoch(), 3);
    EXPECT_EQ(JobEvent::removed(a).changedJob(), nullptr);
    EXPECT_EQ(JobError::ended().code(), JobError::Code::ended);
}

}  // namespace
}  // namespace orvan

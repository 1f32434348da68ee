/*
 * These tests pin how JobState turns into copy keys, words and JSON, and how it reads back from
 * JSON. One table drives both copyKey() and words(), so the two cannot drift apart for the states
 * listed there. The small builders above it take a state from its factory and then edit single
 * fields, to reach combinations the tests need. The later tests cover flags, phase names, terminal
 * phases and the JSON form, from the smallest document through a full round trip to documents that
 * must be refused.
 */
#include "core/jobs/JobState.h"

#include <gtest/gtest.h>

#include "base/Json.h"

namespace orvan {
namespace {

// One row of the copy table. An empty key means the state has no words at all, while an empty n
// means the words exist but take no parameters, so the two optionals must not be confused when
// adding rows.
struct KeyCase {
    const char* name;
    JobState state;
    std::optional<std::string> key;
    std::optional<std::int64_t> n;  // the "n" parameter of words, when there is one
};

// The factory sets only the reason here; place and bound are then overwritten as given, nullopt
// included. That lets the table combine a reason with values it ignores, such as "network" with
// place 3 and an account bound.
JobState waitingWith(std::string reason, std::optional<std::int64_t> place, std::optional<CapacityBound> bound) {
    JobState state = JobState::waiting(reason);
    state.place = place;
    state.capacity = bound;
    return state;
}

// The note is itself a copy key: the table expects a finished state with a note to answer with
// that note in place of "state.finished".
JobState finishedWithNote(std::string note) {
    JobState state = JobState::finished();
    state.note = std::move(note);
    return state;
}

// The "x" is only a placeholder to get a paused state from the factory. Clearing the cause
// afterwards gives the paused state without a cause, which must read the same as an unlisted
// cause: "state.paused.person".
JobState pausedWithout() {
    JobState state = JobState::paused("x");
    state.cause.reset();
    return state;
}

// Same approach as pausedWithout(): the placeholder reason is cleared, so the table can show that
// a missing reason and an unlisted one share the key "badge.waiting.capacity".
JobState waitingWithoutReason() {
    JobState state = JobState::waiting("x");
    state.reason.reset();
    return state;
}

// Matching is exact, so "Sealing" and "Credit" fall back to the general key of their phase. For
// "capacity" a bound outranks the place: place 5 with an account bound gives the account key and
// no number. Without a bound, place 3 gives n = 2, the number of jobs ahead, while places 1 and 0
// both read as next in line and carry no number.
TEST(JobState, CopyKeysAndWords) {
    const std::vector<KeyCase> cases = {
        {"queued slot", JobState::queued("slot"), "state.queued.slot", {}},
        {"queued account", JobState::queued("account"), "state.queued.account", {}},
        {"queued prerequisite", JobState::queued("prerequisite"), "state.queued.prerequisite", {}},
        {"queued with a waiting reason", JobState::queued("network"), "state.queued.slot", {}},
        {"starting", JobState::starting(), "state.starting", {}},
        {"running without step", JobState::running(), std::nullopt, {}},
        {"running unknown step", JobState::running("dancing"), std::nullopt, {}},
        {"running indexing", JobState::running("indexing"), "step.indexing", {}},
        {"running saving_answer",
         JobState::running("saving_answer", JobProgress{1, 2, "files"}),
         "step.saving_answer",
         {}},
        {"waiting no reason", waitingWithoutReason(), "badge.waiting.capacity", {}},
        {"waiting unlisted reason", JobState::waiting("slot"), "badge.waiting.capacity", {}},
        {"capacity place 3", waitingWith("capacity", 3, {}), "state.waiting.slot.place", 2},
        {"capacity place 1", waitingWith("capacity", 1, {}), "state.waiting.slot.next", {}},
        {"capacity place 0", waitingWith("capacity", 0, {}), "state.waiting.slot.next", {}},
        {"capacity no place", waitingWith("capacity", {}, {}), "state.waiting.slot", {}},
        {"capacity bound account",
         waitingWith("capacity", 5, CapacityBound::account),
         "state.waiting.capacity.account",
         {}},
        {"capacity bound platform",
         waitingWith("capacity", {}, CapacityBound::platform),
         "state.waiting.capacity.platform",
         {}},
        {"server queue bound place 4",
         waitingWith("server_queue", 4, CapacityBound::platform),
         "state.waiting.server_queue.place",
         {}},
        {"server queue place 2", waitingWith("server_queue", 2, {}), "state.waiting.server_queue.place", 1},
        {"server queue no place", waitingWith("server_queue", {}, {}), "state.waiting.server_queue", {}},
        {"network with bound and place",
         waitingWith("network", 3, CapacityBound::account),
         "state.waiting.network",
         {}},
        {"other device", JobState::waiting("other_device"), "state.waiting.other_device", {}},
        {"paused interruption", JobState::paused("interruption"), "state.paused.interruption", {}},
        {"paused other", JobState::paused("phone"), "state.paused.person", {}},
        {"paused no cause", pausedWithout(), "state.paused.person", {}},
        {"stopping sealing", JobState::stopping("sealing"), "state.stopping.sealing", {}},
        {"stopping other", JobState::stopping("Sealing"), "state.stopping.cancelling", {}},
        {"finished", JobState::finished(), "state.finished", {}},
        {"finished note", finishedWithNote("state.finished.length"), "state.finished.length", {}},
        {"stopped", JobState::stopped(), "state.stopped", {}},
        {"failed credit", JobState::failed("credit"), "state.failed.credit", {}},
        {"failed Credit", JobState::failed("Credit"), "state.failed.generic", {}},
        {"failed limit", JobState::failed("limit"), "state.failed.limit", {}},
        {"failed search", JobState::failed("search_unavailable"), "state.failed.unavailable", {}},
        {"failed model hidden", JobState::failed("model_hidden"), "state.failed.model", {}},
        {"failed api kind", JobState::failed("api_kind_unsupported"), "state.failed.model", {}},
        {"failed storage", JobState::failed("storage_limit_reached"), "state.failed.storage", {}},
        {"failed other", JobState::failed("boom"), "state.failed.generic", {}},
        {"attention folder_moved", JobState::needsAttention("folder_moved"), "state.attention.folder_moved", {}},
        {"attention taken_over", JobState::needsAttention("taken_over"), "state.attention.taken_over", {}},
        {"attention other", JobState::needsAttention("weird"), "state.attention.bug", {}},
        {"recovering", JobState::recovering(), "state.recovering", {}},
    };
    for (const auto& c : cases) {
        // Adds the row's name to failure output, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.copyKey(), c.key);
        const auto words = c.state.words();
        // This must be an ASSERT because the lines below dereference both optionals. A failure
        // here ends the whole test, so later rows do not run, whereas a failed EXPECT lets the
        // loop go on.
        ASSERT_EQ(words.has_value(), c.key.has_value());
        if (!words) continue;
        EXPECT_EQ(words->key, *c.key);
        if (c.n) {
            // The size is checked as well as the value, so an extra parameter fails the row even
            // when "n" is right.
            ASSERT_EQ(words->params.size(), 1u);
            EXPECT_EQ(words->params.at("n"), CopyValue::number(*c.n));
        } else {
            EXPECT_TRUE(words->params.empty());
        }
    }
}

// A missing code must act like an unlisted one. The factory takes a code, so the test clears it
// afterwards.
TEST(JobState, FailedWithoutCodeIsGeneric) {
    JobState state = JobState::failed("x");
    state.code.reset();
    EXPECT_EQ(state.copyKey(), "state.failed.generic");
}

// with() returns a changed copy and leaves its receiver alone, so calls can be chained from a
// shared base. Adding a flag that is already there changes nothing: recovered twice still gives
// one entry. Different flags stay in a list, and the comparison is sensitive to their order.
TEST(JobState, WithFlagAppendsOnceInOrder) {
    const JobState base = JobState::recovering();
    const JobState once = base.with(JobState::Flag::recovered);
    const JobState twice = once.with(JobState::Flag::recovered);
    EXPECT_EQ(twice.flags, std::vector<std::string>{"recovered"});
    EXPECT_TRUE(base.flags.empty());  // the original is unchanged
    const JobState ordered = base.with(JobState::Flag::partial).with(JobState::Flag::recovered);
    EXPECT_EQ(ordered.flags, (std::vector<std::string>{"partial", "recovered"}));
}

TEST(JobState, PhasesAndTerminal) {
    // The count is asserted first so that index 9 below is in range. A new phase has to update
    // this number, and one inserted before needsAttention also moves the index.
    ASSERT_EQ(allJobPhases().size(), 11u);
    EXPECT_EQ(allJobPhases()[9], JobPhase::needsAttention);
    // Each phase name must parse back to its own phase, which fails if a phase lacks a name or
    // shares one with another phase.
    for (JobPhase phase : allJobPhases()) EXPECT_EQ(parseJobPhase(toString(phase)), phase);
    EXPECT_EQ(toString(JobPhase::needsAttention), "needs_attention");
    // Parsing is case-sensitive and reports an unknown name with nullopt, where decoding a whole
    // document throws instead.
    EXPECT_EQ(parseJobPhase("Queued"), std::nullopt);
    EXPECT_EQ(parseJobPhase("done"), std::nullopt);

    EXPECT_TRUE(JobState::failed("x").isTerminal());
    EXPECT_TRUE(JobState::finished().isTerminal());
    EXPECT_TRUE(JobState::stopped().isTerminal());
    // Needing attention, recovering and stopping are not ends: a job in one of these phases can
    // still move on.
    EXPECT_FALSE(JobState::needsAttention("bug").isTerminal());
    EXPECT_FALSE(JobState::recovering().isTerminal());
    EXPECT_FALSE(JobState::stopping("sealing").isTerminal());
}

// Absent optionals leave no key, not even a null, while the flag list and the three plain booleans
// are written even when empty or false. The comparison is on the exact text, so it also fixes the
// key names and their sorted order.
TEST(JobState, EncodesOnlyPresentKeys) {
    const auto json = nlohmann::json(JobState::starting());
    EXPECT_EQ(
        writeJson(json),
        R"({"flags":[],"read_again":false,"retry_when_own_call_ends":false,"state":"starting","text_kept":false})");
}

// Gives every field a value other than its default, so a field forgotten in either direction makes
// the final comparison fail. The mix is not a state a real job would have; only the encoding
// matters here.
TEST(JobState, RoundTripsEveryField) {
    JobState full{
        .phase = JobPhase::waiting,
        .reason = "capacity",
        .place = 3,
        .step = "reading",
        .progress = JobProgress{4, 10, "percent"},
        .cause = "interruption",
        .kind = "sealing",
        .code = "limit",
        .flags = {"partial", "recovered"},
        .failedOutputs = std::vector<std::string>{"summary"},
        .deviceID = "d1",
        .operationID = "op1",
        .capacity = CapacityBound::platform,
        .backoff = CapacityBackoff{{1.5, 3}, 4, 9},
        .retryWhenOwnCallEnds = true,
        .readAgain = true,
        .charged = false,
        .textKept = true,
        .note = "state.finished.length",
    };
    const auto json = nlohmann::json(full);
    EXPECT_EQ(json.at("capacity"), "platform");
    // charged is optional, so a stored false must be written out. Dropping it would turn "not
    // charged" into "not known" after reading.
    EXPECT_EQ(json.at("charged"), false);
    EXPECT_EQ(json.at("backoff").at("retry_seconds"), nlohmann::json::array({1.5, 3.0}));
    EXPECT_EQ(jsonDecode<JobState>(json), full);
}

// Only "state" is needed. A null counts as absent, missing lists come back empty and missing plain
// booleans come back false.
TEST(JobState, DecodesDefaultsAndRejectsBadDocuments) {
    const auto state = jsonDecode<JobState>(parseJson(R"({"state":"needs_attention","reason":null})"));
    EXPECT_EQ(state.phase, JobPhase::needsAttention);
    EXPECT_TRUE(state.flags.empty());
    EXPECT_FALSE(state.retryWhenOwnCallEnds || state.readAgain || state.textKept);
    EXPECT_FALSE(state.reason || state.place || state.progress || state.capacity || state.backoff || state.charged ||
                 state.note);

    // Each document is well-formed JSON, so the error comes from decoding and not from parsing.
    // They cover a missing phase, unknown or wrongly cased words, a string where a number or list
    // belongs, the number 1 for a boolean, and two nested records that carry only two of their
    // three values.
    for (const char* bad : {
             R"({"reason":"network"})",
             R"({"state":"done"})",
             R"({"state":"Running"})",
             R"({"state":"running","place":"3"})",
             R"({"state":"running","flags":"partial"})",
             R"({"state":"running","read_again":1})",
             R"({"state":"running","capacity":"Account"})",
             R"({"state":"running","progress":{"done":1,"total":2}})",
             R"({"state":"running","backoff":{"retry_seconds":[1],"then_every":2}})",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(jsonDecode<JobState>(parseJson(bad)), JsonError);
    }
}

}  // namespace
}  // namespace orvan

// The work mode driven in-process: a scripted app on the other end of the pipes and a scripted platform.

#include "worker/runner.h"

#include <deque>
#include <fstream>

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "tests/support/worker/temp_folder.h"
#include "worker/crypto.h"
#include "worker/errors.h"
#include "worker/journal.h"
#include "worker/snapshot.h"

namespace orvan::worker {
namespace {

using orvan::testing::TempFolder;

// The start packet carries this key in base64 and the tests open the journal with the raw bytes,
// so a test can read what a run wrote.
const Bytes kRunnerKey(32, 3);

// Plays the platform: yields the scripted events, reporting `operation` as a new operation first.
class ScriptedPlatform : public Platform {
public:
    void events(const std::string&, Access& access, const std::string&, const Value& request,
                const std::function<bool(const StreamEvent&)>& each) override {
        // The access is copied before on_operation runs, so seen_access holds what the run passed
        // in.
        seen_access.push_back(access.value);
        seen_request = request;
        // An access that already names an operation is followed, so nothing new is reported for
        // it. Setting `operation` to an empty string also suppresses the report.
        if (!access.value.contains("operation_id") && !operation.empty()) access.on_operation(operation);
        for (const auto& event : script)
            if (!each(event)) return;
    }
    std::vector<StreamEvent> script;
    std::string operation = "op-1";
    std::vector<Value> seen_access;
    Value seen_request;
};

// A test sets the script, plan and replies, then calls run, which executes the worker on the
// calling thread. `sent` holds the packets of the latest run only, while the journal in `temp`
// lasts for the whole test; that is how a later run can meet or resume an earlier attempt.
class WorkRunTest : public ::testing::Test {
protected:
    // Builds a packet without a `mode`, which selects the work mode. The plan is copied here, so a
    // change to `plan` has to come before this call. Protocol 2 with operation receipts is the
    // default, and tests for the quieter protocol switch these off.
    Value start(int attempt = 1) {
        Value p = Value::object();
        p["journal_path"] = temp / "journal.db";
        p["journal_key"] = base64Encode(kRunnerKey);
        p["account_id"] = "acct";
        p["worker_protocol"] = 2;
        p["operation_receipts"] = true;
        p["work"] = Value::object();
        p["work"]["job_id"] = "job";
        p["work"]["attempt"] = attempt;
        p["work"]["plan"] = plan;
        return p;
    }
    // Runs one start packet; the app answers dispatches with an access, everything else with `reply`.
    std::string run(const Value& packet) {
        sent.clear();
        auto send = [&](const Value& p) { sent.push_back(p); };
        auto receive = [&]() -> Value {
            // The reply is chosen by the packet sent last, so the worker has to send something
            // before it receives.
            const Value& last = sent.back();
            if (last["type"] == "dispatch") return dispatch_reply;
            return Value::parse(std::string(R"({"type":")") + reply + "\"}");
        };
        // Each reading moves the clock on by a millisecond, so timings depend on the number of
        // readings and not on the machine. The empty slots are the outline check and the
        // connector.
        Services services{platform, {}, [this] { return clock += 0.001; }, investigate, {}};
        try {
            execute(packet, services, send, receive);
        } catch (const Error& e) {
            // A worker error becomes its text, and an empty string stands for success. Other
            // exceptions are not caught here and fail the test.
            return e.what();
        }
        return "";
    }
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& p : sent) {
            std::string t = p["type"];
            // Progress packets are told apart by their event kind, for example "progress:stage".
            if (t == "progress") t += ":" + p["event"]["kind"].get<std::string>();
            out.push_back(t);
        }
        return out;
    }

    TempFolder temp;
    // Not reset between runs, so time also moves forward from one attempt to the next.
    double clock = 0;
    std::shared_ptr<ScriptedPlatform> platform = std::make_shared<ScriptedPlatform>();
    Value plan = Value::parse(R"({"protocol":1,"kind":"turn","provider":"p","model":"m",
                                 "request":{"messages":[{"role":"user","content":"é😀"}]}})");
    Value dispatch_reply = Value::parse(R"({"type":"tallwick_access","access":{"access_token":"t","run_id":"r"}})");
    // Answers both operation receipts and results. "ack" confirms them; the tests use "retain" as
    // the answer that does not.
    const char* reply = "ack";
    std::vector<Value> sent;
    std::function<Value(const Investigation&)> investigate;
};

TEST_F(WorkRunTest, DirectAnswerSendsItsPacketsInOrderAndIsDeliveredOnce) {
    // The scripted operation event says "x", yet the journal must hold "op-1", the id reported
    // through on_operation. The expected packets contain two appends, which together make up the
    // 4097 characters.
    platform->script = {{"text", ""},
                        {"operation", "x"},
                        {"text", std::string(4097, 'a')},
                        {"completion", Value::parse(R"({"stop_reason":"end_turn","max_output_tokens":9})")}};
    ASSERT_EQ(run(start()), "");
    EXPECT_EQ(types(),
              (std::vector<std::string>{"progress:stage", "progress:diagnostics", "progress:stage", "dispatch",
                                        "operation", "progress:append", "progress:append", "progress:diagnostics",
                                        "progress:stage", "progress:stage", "result"}));
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
        // Only progress packets are numbered. Indexes 0 to 2 carry 1 to 3, the dispatch and
        // operation at 3 and 4 carry no number, and index 5 goes on with 4.
        if (sent[i]["type"] == "progress")
            EXPECT_EQ(sent[i]["seq"], static_cast<int>(i < 3 ? i + 1 : i < 4 ? i : i - 1));
    }
    // The fingerprint: sorted keys, ", " and ": ", lowercase \u escapes with surrogate pairs.
    std::string canonical = R"({"kind": "turn", "model": "m", "protocol": 1, "provider": "p", )"
                            R"("request": {"messages": [{"content": "\u00e9\ud83d\ude00", "role": "user"}]}})";
    // The hash is taken over the canonical text spelled out above, so a change in key order,
    // spacing or escaping shows up here.
    EXPECT_EQ(sent[3], Value::parse(R"({"type":"dispatch","step":0,"request_hash":")" + sha256_hex(canonical) + "\"}"));
    EXPECT_EQ(sent[4], Value::parse(R"({"type":"operation","operation_id":"op-1","step":0})"));
    const Value& result = sent.back()["result"];
    EXPECT_EQ(result["text"], std::string(4097, 'a'));
    EXPECT_EQ(result["stop_reason"], "end_turn");
    EXPECT_EQ(result["max_output_tokens"], 9);
    EXPECT_EQ(result["diagnostics"]["provider_calls"], 1);
    EXPECT_EQ(result["diagnostics"]["output_characters"], 4097);
    EXPECT_TRUE(result["diagnostics"].contains("total_ms"));

    Journal j(temp / "journal.db", kRunnerKey, "acct");
    EXPECT_EQ(j.get("job:1").state, "completed");
    auto steps = j.saved_steps("job:1");
    EXPECT_EQ(steps["0"]["platform_operation_id"], "op-1");
    EXPECT_EQ(steps["0"]["response"]["text"], std::string(4097, 'a'));
    // The same attempt number is refused once its work is completed; nothing is run or delivered a
    // second time.
    EXPECT_EQ(run(start()), "Local work already exists; resolve it before retrying.");
}

TEST_F(WorkRunTest, ProtocolOneSendsNoProgressAndAnUnacknowledgedResultWaits) {
    platform->script = {{"text", "hi"}};
    Value packet = start();
    packet["worker_protocol"] = 1;
    packet["operation_receipts"] = false;
    // An unconfirmed result is no failure: the run succeeds, and the result stays in the outbox
    // for a later run.
    reply = "retain";
    ASSERT_EQ(run(packet), "");
    EXPECT_EQ(types(), (std::vector<std::string>{"dispatch", "result"}));
    Journal j(temp / "journal.db", kRunnerKey, "acct");
    EXPECT_EQ(j.saved_steps("job:1")["0"]["platform_operation_id"], "op-1");  // journaled without a receipt
    EXPECT_EQ(j.outbox().size(), 1u);
    reply = "ack";
    // No dispatch appears in this second run, so the platform is not asked again. The
    // acknowledgement is what brings the job to "completed".
    ASSERT_EQ(run(packet), "");  // the stored result again, no progress
    EXPECT_EQ(types(), (std::vector<std::string>{"result"}));
    EXPECT_EQ(j.get("job:1").state, "completed");
}

TEST_F(WorkRunTest, RefusedStepsLeaveTheWorkNeedingAttentionAndAResumeReusesTheOperation) {
    // An access that is not an object counts as a refusal. The work was already accepted by then,
    // so repeating the attempt is refused too, and the job is left as "needs_attention".
    dispatch_reply = Value::parse(R"({"type":"tallwick_access","access":"not an object"})");
    EXPECT_EQ(run(start()), "DISPATCH_DENIED");
    EXPECT_EQ(run(start()), "Local work already exists; resolve it before retrying.");
    Journal j(temp / "journal.db", kRunnerKey, "acct");
    EXPECT_EQ(j.get("job:1").state, "needs_attention");

    // A resumed attempt whose step 0 never got an operation may start one only when the app says the
    // dispatch was never issued.
    dispatch_reply = Value::parse(R"({"type":"tallwick_access","access":{"run_id":"r"}})");
    // Attempt 1 reserved step 0 but was denied before an operation existed. This access lacks
    // `dispatch_previously_unissued`, so the resume must stop rather than risk a second paid call.
    Value second = start(2);
    second["work"]["resume_attempt"] = 1;
    EXPECT_EQ(run(second), "Saved dispatch has no replayable operation.");

    // An attempt that got its operation id before it stopped is followed rather than paid again.
    j.accept("job:3", Value::parse(R"({"work":{"plan":)" + plan.dump() + R"(},"resume_steps":{},"snapshots":[]})"));
    // These calls rebuild the state of an attempt that stopped right after it learned its
    // operation id: accepted, step reserved, operation saved. The reserved hash must be that of
    // the same plan, since the resumed step is matched by its fingerprint.
    j.reserve_step("job:3", 0, Value::parse(R"({"request_hash":")" + sha256_hex(canonical_ascii(plan, true)) + "\"}"));
    j.operation("job:3", 0, "op-old");
    platform->script = {{"text", "resumed"}};
    Value fourth = start(4);
    fourth["work"]["resume_attempt"] = 3;
    ASSERT_EQ(run(fourth), "");
    // The saved id travels to the platform inside the access, which keeps the scripted platform
    // from reporting "op-1". The journal then records the old id under the new attempt as well.
    EXPECT_EQ(platform->seen_access.back()["operation_id"], "op-old");
    EXPECT_EQ(j.saved_steps("job:4")["0"]["platform_operation_id"], "op-old");

    Value changed = start(5);
    changed["work"]["resume_attempt"] = 3;
    changed["work"]["plan"]["model"] = "other";
    EXPECT_EQ(run(changed), "Resume plan changed.");
    Value invalid = start(5);
    // An attempt cannot resume itself: here both numbers are 5.
    invalid["work"]["resume_attempt"] = 5;
    EXPECT_EQ(run(invalid), "Invalid resume attempt.");
}

TEST_F(WorkRunTest, AnswerLimitsAndRefusedReceipts) {
    // The limit is inclusive: 1,000,000 characters pass and one more fails. An answer of white
    // space alone is rejected as well.
    struct Case {
        std::string answer;
        const char* outcome;
    } cases[] = {
        {std::string(1'000'000, 'x'), ""}, {std::string(1'000'001, 'x'), "ANSWER_LIMIT"}, {" \n\t", "INVALID_ANSWER"}};
    int attempt = 1;
    for (const auto& c : cases) {
        platform->script = {{"text", c.answer}};
        // Each case takes a fresh attempt number, because a used one would be refused before its
        // answer was looked at.
        Value packet = start(attempt++);
        packet["worker_protocol"] = 1;
        EXPECT_EQ(run(packet), c.outcome) << c.answer.size();
    }
    platform->script = {{"text", "x"}};
    // Receipts are on here, so the first "retain" answers the operation packet and ends the run.
    // With receipts off, the same reply would first meet the result, which may wait.
    reply = "retain";
    EXPECT_EQ(run(start(attempt)), "OPERATION_NOT_SAVED");
}

// A stand-in investigation: one step through the gate, its reply journaled through the checkpoint.
Value one_step_investigation(const Investigation& question, std::vector<Snapshot>& seen) {
    seen = question.snapshots;
    // Asking for the permit sends the dispatch, so a refusal ends the investigation before
    // anything is journaled as read.
    Access access = question.permit(0, "fingerprint-0");
    question.checkpoint(Value::parse(R"({"step":0,"request_hash":"fingerprint-0","response":{"text":"read"}})"));
    question.text("found it");
    // The two usage entries differ on purpose: `input_tokens` is in both, while the other counts
    // are in one entry each.
    return Value::parse(R"({"text":"found it","citations":[],"source_snapshots":[],"steps":1,
        "usage":[{"input_tokens":5,"output_tokens":2},{"input_tokens":7,"cache_read_tokens":1}]})");
}

TEST_F(WorkRunTest, AQuestionOverFoldersReadsTheAcceptedCopies) {
    Snapshot one{"s1", "d1", {{"a.txt", {"alpha", sha256_hex("alpha")}}, {"b.txt", {"beta", sha256_hex("beta")}}}};
    {
        // The inner scope closes this journal before the run opens the same database.
        Journal j(temp / "journal.db", kRunnerKey, "acct");
        j.store_snapshot(one);
    }
    std::vector<Snapshot> seen;
    investigate = [&](const Investigation& q) { return one_step_investigation(q, seen); };
    Value packet = start();
    // The stored copy is found by its id; the path names no real folder and is not read.
    packet["sources"] = Value::parse(R"([{"id":"s1","path":"ignored"}])");
    ASSERT_EQ(run(packet), "");
    EXPECT_EQ(seen, std::vector<Snapshot>{one});
    const Value& result = sent.back()["result"];
    EXPECT_EQ(result["text"], "found it");
    // The calls are counted from the usage entries, not from `steps`, which is 1. Input tokens add
    // up as 5 + 7 = 12, and "found it" has 8 characters.
    EXPECT_EQ(result["diagnostics"]["provider_calls"], 2);
    EXPECT_EQ(result["diagnostics"]["input_tokens"], 12);
    EXPECT_FALSE(result["diagnostics"].contains("output_tokens"));  // not in every usage entry
    EXPECT_EQ(result["diagnostics"]["output_characters"], 8);
    EXPECT_EQ(sent[2]["event"], Value::parse(R"({"kind":"stage","name":"investigating"})"));

    // A re-index after the question was accepted does not change what a resumed attempt reads.
    {
        Journal j(temp / "journal.db", kRunnerKey, "acct");
        j.store_snapshot(Snapshot{"s1", "d2", {{"a.txt", {"changed", sha256_hex("changed")}}}});
        // The whole checkpoint value is stored as the step's response, hence the doubled key.
        EXPECT_EQ(j.saved_steps("job:1")["0"]["response"]["response"]["text"], "read");
    }
    Value second = start(2);
    second["work"]["resume_attempt"] = 1;
    dispatch_reply["access"]["dispatch_previously_unissued"] = true;
    ASSERT_EQ(run(second), "");
    EXPECT_EQ(seen, std::vector<Snapshot>{one});
}

TEST_F(WorkRunTest, QuestionSourcesAreBoundedAndMustBeIndexed) {
    std::vector<Snapshot> seen;
    investigate = [&](const Investigation& q) { return one_step_investigation(q, seen); };
    {
        Journal j(temp / "journal.db", kRunnerKey, "acct", kJournalQuota);
        // The two texts come to 34,000,000 characters together, which is over the bound for one
        // question.
        j.store_snapshot(Snapshot{"big", "d", {{"a", {std::string(20'000'000, 'a'), "s"}}}});
        j.store_snapshot(Snapshot{"big2", "d", {{"a", {std::string(14'000'000, 'a'), "s"}}}});
    }
    Value packet = start();
    packet["sources"] = Value::parse(R"([{"id":"big"},{"id":"big2"}])");
    EXPECT_EQ(run(packet), "SOURCE_LIMIT");
    // The attempt number is unchanged, and the error is not the one for existing work, so the
    // refusal above left no accepted job behind.
    packet["sources"] = Value::parse(R"([{"id":"missing"}])");
    EXPECT_EQ(run(packet), "snapshot not found");
    // Both refusals came before the investigation was called.
    EXPECT_TRUE(seen.empty());
}

// The index mode in-process, with files that change while they are read.
TEST_F(WorkRunTest, IndexRunCapturesAgainWhenTheFolderChangesAndGivesUpAfterThreeTries) {
    temp.write("src/a.txt", "a");
    temp.write("src/b.txt", "b");
    // Two changes spoil two tries and leave the third undisturbed; three changes spoil all three.
    for (int changes : {2, 3}) {
        int left = changes;
        set_read_hook([&](int, const char* name) {
            if (left > 0 && std::string(name) == "b.txt") {
                --left;
                // Each write gives the file a different length from the one just read, so the
                // change is noticed even when the file times are too coarse to differ.
                temp.write("src/b.txt", "b" + std::string(changes - left, '!'));
            }
        });
        Value packet = start();
        packet["mode"] = "index";
        packet["source"] = Value::parse(R"({"id":"s1"})");
        packet["source"]["path"] = temp / "src";
        ASSERT_EQ(run(packet), "");
        // The hook is global and refers to `left`, so it has to go before this pass of the loop
        // ends.
        set_read_hook({});
        if (changes == 2) {
            EXPECT_EQ(sent.back()["type"], "indexed");
            EXPECT_EQ(sent.back()["snapshot"]["file_count"], 2);
        } else {
            // Giving up is reported as a packet; the run itself returns without an error.
            EXPECT_EQ(sent.back(), Value::parse(R"({"type":"error","code":"SOURCE_CHANGED","detail":{}})"));
        }
    }
}

TEST_F(WorkRunTest, WorkThatNeedsTheInvestigationIsUnavailable) {
    Value packet = start();
    packet["sources"] = Value::parse(R"([{"id":"s1"}])");
    EXPECT_EQ(run(packet), "UNSUPPORTED_WORK");
    // The refusal comes before any packet, so the app sees no half-started work.
    EXPECT_TRUE(sent.empty());
    platform.reset();
    EXPECT_EQ(run(start()), "UNSUPPORTED_WORK");
}

// The app names an attempt by the same text as the journal (one fixture for both sides): the work as the app
// writes it into the packet, and the key both must make of it.
TEST(JournalIdentity, NamesAnAttemptAsTheAppDoes) {
    std::ifstream in(ORVAN_QUESTION_KEYS);
    ASSERT_TRUE(in);
    const Value cases = Value::parse(in);
    // With an empty fixture the loop below would check nothing and still pass.
    ASSERT_FALSE(cases.empty());
    for (const auto& entry : cases) {
        const Value& work = entry["written"];
        // Reading a fractional number as an integer would silently cut it, so the type is checked
        // first.
        ASSERT_TRUE(work["attempt"].is_number_integer()) << work.dump();
        EXPECT_EQ(journal_identity(work["job_id"].get<std::string>(), work["attempt"].get<std::int64_t>()),
                  entry["key"].get<std::string>());
    }
}

}  // namespace
}  // namespace orvan::worker

// The investigation loop over a scripted model: each step's reply arrives in pieces, as the platform streams it.

#include "worker/investigation.h"

#include <deque>
#include <variant>

#include <gtest/gtest.h>

#include "base/Json.h"
#include "worker/ai/measured_json.h"
#include "worker/crypto.h"
#include "worker/errors.h"

namespace orvan::worker {
namespace {

// One scripted turn of the model. question.call hands the pieces over in order and then returns
// usage or, with cut_off set, throws, in which case usage goes unread. With no pieces the turn
// ends without a byte having been sent.
struct Reply {
    std::vector<std::string> pieces;
    Value usage = Value::object();
    bool cut_off = false;  // the model's output limit ends the reply after its pieces
};

// `levels` arrays, one inside the other.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A reply as one piece.
Reply whole(const std::string& text, Value usage = Value::object()) { return Reply{{text}, std::move(usage)}; }

// Arguments travel as a string holding JSON text, not as a nested object, so an object is dumped
// first. A value that is already a string goes in unchanged, which lets a case send text that is
// not JSON, or ids that arguments() would overwrite.
Reply tool_reply(const char* name, const Value& arguments) {
    Value reply = Value::object();
    reply["action"] = "tool";
    reply["name"] = name;
    reply["arguments"] = arguments.is_string() ? arguments.get<std::string>() : arguments.dump();
    reply["text"] = "";
    return whole(reply.dump());
}

// The two members that belong to a tool call are present but empty, because the reply schema
// requires all four.
Reply answer_reply(const std::string& text) {
    Value reply = Value::object();
    reply["action"] = "answer";
    reply["name"] = "";
    reply["arguments"] = "";
    reply["text"] = text;
    return whole(reply.dump());
}

// Runs investigate() with its callbacks replaced: permit, checkpoint, text and call record what
// they are given, call also plays the queued replies, and clock reads a member that a test can
// move. run() clears none of the recordings, so a test that runs the loop twice finds the second
// run's entries after the first's unless it clears them itself.
class InvestigationTest : public ::testing::Test {
protected:
    InvestigationTest() {
        std::string text;
        for (int i = 1; i <= 5; ++i) text += "line " + std::to_string(i) + "\n";
        files.emplace_back("notes/a.txt", SourceFile{text, sha256_hex(text)});
        files.emplace_back("b.txt", SourceFile{"beta\n", sha256_hex("beta\n")});
        // The digest is taken from the same files the snapshot holds. arguments() sends it back as
        // snapshot_id, and a call that names another id is refused with SOURCE_SCOPE_DENIED.
        snapshot = Snapshot{"src", snapshot_digest(files), files};
        question.provider = "p";
        question.model = "m";
        question.request = Value::parse(R"({"messages":[{"role":"user","content":"Where is line 2?"}],
                                            "system":"Be brief.","effort":"low","max_tokens":300})");
        question.snapshots = {snapshot};
        question.permit = [this](int step, const std::string& fingerprint) {
            permits.emplace_back(step, fingerprint);
            return Access{};
        };
        question.checkpoint = [this](const Value& value) { checkpoints.push_back(value); };
        question.text = [this](const std::string& piece) { shown.push_back(piece); };
        // The request is recorded before anything can throw, so a step that fails still shows what
        // it was sent.
        question.call = [this](Access&, const Value& request, const std::function<void(const std::string&)>& piece) {
            requests.push_back(request);
            // std::logic_error is not among the types run() catches, so a loop that asks for more
            // steps than were scripted cannot pass for one of the expected failure codes.
            if (replies.empty()) throw std::logic_error("no reply scripted");
            // Taken off the queue before the pieces go out, so that replies.size() after a run
            // counts the steps that were never taken, even when the last one threw.
            Reply reply = replies.front();
            replies.pop_front();
            // The pieces go out before the cut-off is thrown, so the loop already holds the
            // partial text when the error reaches it.
            for (const auto& p : reply.pieces) piece(p);
            if (reply.cut_off)
                throw ProviderError("output_incomplete", false, nlohmann::json{{"stop_reason", "max_output_tokens"}});
            return reply.usage;
        };
        question.clock = [this] { return now; };
    }

    // The ids are set last, over whatever `extra` holds, so a call built here names the fixture's
    // snapshot.
    Value arguments(const char* extra = "{}") const {
        Value a = Value::parse(extra);
        a["source_id"] = "src";
        a["snapshot_id"] = snapshot.digest;
        return a;
    }

    // The outcome, or the code of the failure that ended the run.
    std::variant<Value, std::string> run(InvestigationLimits limits = {}) {
        // The catch clauses turn the worker's own errors into their codes; another kind of
        // exception passes through and fails the test.
        try {
            return investigate(question, limits);
        } catch (const ProviderError& e) {
            return e.code();
        } catch (const SourceError& e) {
            return e.code();
        } catch (const WorkerError& e) {
            return e.code();
        }
    }
    // "(answered)" stands for a run that produced an outcome, so comparing it with an expected
    // code fails with a readable message and not with a bad variant access.
    std::string failure(InvestigationLimits limits = {}) {
        auto result = run(limits);
        return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "(answered)";
    }

    std::vector<std::pair<std::string, SourceFile>> files;
    Snapshot snapshot;
    Investigation question;
    std::deque<Reply> replies;
    std::vector<std::pair<int, std::string>> permits;
    std::vector<Value> checkpoints;
    std::vector<std::string> shown;
    std::vector<Value> requests;
    double now = 100;
};

TEST_F(InvestigationTest, ToolStepsGrowTheConversationUntilAnAnsweredQuestion) {
    const Reply search = tool_reply("search_text", arguments(R"({"query":"LINE 2"})"));
    // A copy, so that usage can be set on it while search keeps the reply text that is compared
    // with the conversation further down.
    Reply first = search;
    first.usage = Value::parse(R"({"input_tokens":10,"output_tokens":3})");
    // The answer streams with its text before its action: nothing is shown until the action is known.
    replies = {
        first, tool_reply("read_file", arguments(R"({"path":"notes/a.txt","start_line":2,"end_line":3})")),
        Reply{{R"({"text":"It is in notes/a.txt, lin)", R"(e 2.","name":"","act)", R"(ion":"answer","arguments":""})"},
              Value::parse(R"({"input_tokens":30,"output_tokens":7})")}};
    auto result = run();
    // The text after << is evaluated only when the assertion fails, and then the variant does hold
    // a code.
    ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<std::string>(result);
    const Value& outcome = std::get<Value>(result);

    EXPECT_EQ(outcome["text"], "It is in notes/a.txt, line 2.");
    EXPECT_EQ(outcome["steps"], 3);
    // One entry per step, in order. The read_file reply was scripted without usage, which gives
    // the empty object in the middle.
    EXPECT_EQ(outcome["usage"], Value::parse(R"([{"input_tokens":10,"output_tokens":3},{},
                                                 {"input_tokens":30,"output_tokens":7}])"));
    EXPECT_EQ(outcome["source_snapshots"], Value::array({snapshot.manifest()}));
    // The citation comes from the read_file step, with the lines it asked for; the search step
    // before it adds none.
    ASSERT_EQ(outcome["citations"].size(), 1u);
    EXPECT_EQ(outcome["citations"][0]["path"], "notes/a.txt");
    EXPECT_EQ(outcome["citations"][0]["start_line"], 2);
    EXPECT_EQ(outcome["citations"][0]["end_line"], 3);
    EXPECT_FALSE(outcome.contains("stop_reason"));
    // The answer text arrives over two pieces but is shown as one: the key "action" is itself
    // split between the second and third pieces, so until the third the text has to be held back.
    EXPECT_EQ(shown, std::vector<std::string>{"It is in notes/a.txt, line 2."});

    // Each step's fingerprint is the conversation it sends, in its canonical form.
    ASSERT_EQ(permits.size(), 3u);
    ASSERT_EQ(requests.size(), 3u);
    // Steps count from 0, and the hash covers the messages alone, not the system text, the effort
    // or the schema.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(permits[i].first, static_cast<int>(i));
        EXPECT_EQ(permits[i].second, sha256_hex(canonical_ascii(requests[i]["messages"], true)));
    }
    const Value& last = requests[2]["messages"];
    // The question plus two messages per tool step, the model's reply and the tool's result: 1 + 2
    // + 2 = 5. The result of the second tool call is therefore last[4].
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(last[1]["role"], "assistant");
    // The assistant turn is the model's reply exactly as it was received, not a re-serialized form
    // of it.
    EXPECT_EQ(last[1]["content"], search.pieces[0]);
    EXPECT_EQ(last[2]["role"], "user");
    const std::string read = last[4]["content"];
    // rfind with position 0 can match only at the start, so this tests a prefix.
    ASSERT_EQ(read.rfind("Read-only tool result: {\"source_id\": \"src\", \"digest\": ", 0), 0u) << read;
    EXPECT_NE(read.find(R"("text": "line 2\nline 3")"), std::string::npos) << read;

    // The step request: the system text with its fixed instructions, tools and inventory, and the reply schema.
    const Value& request = requests[0];
    EXPECT_EQ(request["effort"], "low");
    EXPECT_EQ(request["max_tokens"], 300);
    EXPECT_EQ(request["output_schema"], reply_schema());
    EXPECT_EQ(request["output_schema"]["required"], Value::parse(R"(["action","name","arguments","text"])"));
    const std::string system = request["system"];
    EXPECT_EQ(system.rfind("Be brief.\nInvestigate attached snapshots using the read-only actions below.", 0), 0u);
    EXPECT_NE(system.find("Do not invent evidence. Tools: [{\"name\": \"list_files\", \"description\": "),
              std::string::npos);
    EXPECT_NE(system.find(" Snapshots: [{\"source_id\": \"src\", \"digest\": \"" + snapshot.digest +
                          "\", \"file_count\": 2}]"),
              std::string::npos);

    // Each reply is reported with its fingerprint, and each tool step with the grown conversation.
    std::vector<std::string> kinds;
    // A tool step makes two checkpoints, its response and then the grown conversation; the
    // answering step makes one. Two tool steps and an answer give 2 + 2 + 1 = 5.
    for (const auto& c : checkpoints) kinds.push_back(c.contains("response") ? "response" : "conversation");
    EXPECT_EQ(kinds, (std::vector<std::string>{"response", "conversation", "response", "conversation", "response"}));
    EXPECT_EQ(checkpoints[0]["request_hash"], permits[0].second);
    EXPECT_EQ(checkpoints[0]["response"]["name"], "search_text");
    // The conversation saved after the second tool step is the one the third request sends, which
    // is what lets a resumed run go on from it.
    EXPECT_EQ(checkpoints[3]["conversation"], last);
}

TEST_F(InvestigationTest, RefusedToolCallsGoBackToTheModel) {
    struct Case {
        Reply reply;
        std::string result;
    };
    // Cases that need broken JSON, a foreign snapshot id or extra depth pass their arguments as a
    // string, because arguments() would build a well-formed object with the right ids. In the
    // nested case the enclosing object adds one level to the kMaxJsonDepth arrays.
    const Case cases[] = {
        {tool_reply("read_file", Value("{not json")), R"({"error": "INVALID_TOOL_ARGUMENTS"})"},
        {tool_reply("delete_file", arguments(R"({"path":"b.txt"})")), R"({"error": "INVALID_TOOL_ARGUMENTS"})"},
        {tool_reply("read_file", arguments(R"({"path":"b.txt","start_line":0})")),
         R"({"error": "LINE_RANGE_INVALID", "hint": "Lines start at 1. Omit start_line/end_line to read the first 100 lines."})"},
        {tool_reply("read_file", arguments(R"({"path":"missing"})")), R"({"error": "FILE_UNAVAILABLE"})"},
        {tool_reply("list_files", Value(R"({"source_id":"src","snapshot_id":"other"})")),
         R"({"error": "SOURCE_SCOPE_DENIED"})"},
        // Arguments nested deeper than the guarded reader takes, in a member the tool does not read.
        {tool_reply("read_file", Value(R"({"source_id":"src","snapshot_id":")" + snapshot.digest +
                                       R"(","path":"b.txt","x":)" + nested(kMaxJsonDepth) + "}")),
         R"({"error": "INVALID_TOOL_ARGUMENTS"})"},
    };
    for (const auto& c : cases) {
        // Cleared so that requests[1] is the second step of this case: the one whose conversation
        // first carries the refusal.
        requests.clear();
        // A refusal does not end the run or count as evidence, so a good read follows it and lets
        // the answer be accepted.
        replies = {c.reply, tool_reply("read_file", arguments(R"({"path":"b.txt"})")), answer_reply("beta")};
        ASSERT_TRUE(std::holds_alternative<Value>(run())) << c.result;
        EXPECT_EQ(requests[1]["messages"][2]["content"], "Read-only tool result: " + c.result);
    }
}

TEST_F(InvestigationTest, LoopFailures) {
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        std::string failure;
    };
    // A valid call that supplies evidence. Cases that start with it reach the failure they name
    // and are not stopped by the demand for evidence.
    const Reply read = tool_reply("read_file", arguments(R"({"path":"b.txt"})"));
    const Case cases[] = {
        {"an answer without evidence", {answer_reply("Line 2 is there.")}, "SOURCE_EVIDENCE_REQUIRED"},
        {"a reply that is not JSON", {whole("Line 2 is there.")}, "invalid_structured_output"},
        {"another action",
         {whole(R"({"action":"think","name":"","arguments":"","text":""})")},
         "invalid_structured_output"},
        {"a blank answer", {read, answer_reply(" \n")}, "output_incomplete"},
        {"cut off before any answer text",
         {read, Reply{{R"({"action":"answer","text":")"}, {}, true}},
         "output_incomplete"},
        {"cut off without evidence", {Reply{{R"({"action":"answer","text":"Line 2)"}, {}, true}}, "output_incomplete"},
        {"an empty reply", {read, Reply{}}, "invalid_structured_output"},
        // Copying it into the step's record would follow it level by level down the stack.
        {"a reply nested too deeply",
         {read, whole(R"({"action":"answer","name":"","arguments":"","text":"beta","x":)" + nested(150000) + "}")},
         "invalid_structured_output"},
    };
    for (const auto& c : cases) {
        replies.assign(c.replies.begin(), c.replies.end());
        EXPECT_EQ(failure(), c.failure) << c.name;
    }

    // One more reply than the default limit of twenty steps, so that the one left over shows where
    // the loop stopped.
    replies.assign(21, read);
    EXPECT_EQ(failure(), "INVESTIGATION_STEP_LIMIT");
    EXPECT_EQ(replies.size(), 1u);  // twenty steps were taken

    // The step limit is raised to 50 so that the tool budget is reached first.
    replies.assign(50, read);
    EXPECT_EQ(failure({.max_steps = 50}), "TOOL_BUDGET");  // the 41st tool call

    // The time limit is checked when a step starts.
    replies = {read, read, read};
    // The capture copies the old callback before the assignment replaces it, so the wrapper calls
    // the original and not itself.
    question.call = [this, call = question.call](Access& a, const Value& r, const auto& piece) {
        Value usage = call(a, r, piece);
        now += 300;
        return usage;
    };
    // Each step adds 300 seconds, so the steps start at 0, 300 and 600 elapsed. The third is
    // refused because reaching the limit of 600 is enough, and its reply stays in the queue.
    EXPECT_EQ(failure(), "INVESTIGATION_TIME_LIMIT");
    EXPECT_EQ(replies.size(), 1u);

    question.request.erase("effort");
    EXPECT_EQ(failure(), "UNSUPPORTED_WORK");
    // Restored first, so that the next refusal can only be due to the "search" member.
    question.request["effort"] = "low";
    question.request["search"] = true;
    EXPECT_EQ(failure(), "UNSUPPORTED_WORK");
}

// A reply cut off by the model's output limit after some answer text, with evidence read: the shown text is a
// partial answer, and the cut-off step is reported with its outcome so that the work can be completed.
TEST_F(InvestigationTest, AnAnswerCutOffAfterEvidenceIsAPartialAnswer) {
    replies = {tool_reply("read_file", arguments(R"({"path":"b.txt"})")),
               Reply{{R"({"action":"answer","name":"","arguments":"","text":"Beta is)", R"( on line 1, and)"},
                     Value::parse(R"({"output_tokens":9})"),
                     true}};
    auto result = run();
    ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<std::string>(result);
    const Value& outcome = std::get<Value>(result);
    EXPECT_EQ(outcome["text"], "Beta is on line 1, and");
    EXPECT_EQ(outcome["stop_reason"], "max_output_tokens");
    EXPECT_EQ(outcome["steps"], 2);
    // The call threw and so returned nothing, although the script gave that reply a usage value.
    EXPECT_EQ(outcome["usage"].size(), 1u);  // the cut-off step has no usage entry
    EXPECT_EQ(outcome["citations"].size(), 1u);
    ASSERT_FALSE(checkpoints.empty());
    const Value& last = checkpoints.back();
    // The checkpoint holds the step's index, counted from 0, while the outcome's steps is a count:
    // index 1 is the second of 2.
    EXPECT_EQ(last["step"], 1);
    EXPECT_EQ(last["request_hash"], permits[1].second);
    EXPECT_EQ(last["response"]["text"], "Beta is on line 1, and");
}

TEST_F(InvestigationTest, TheFingerprintIgnoresTheOrderOfMembers) {
    // An answer without evidence makes the run fail, which does not matter here: the step has been
    // through permit by then, so each run leaves one fingerprint.
    replies = {answer_reply("x")};
    failure();
    // The same message with its two members in the other order; the hash must not change, since it
    // is taken over a canonical form.
    question.request["messages"] = Value::parse(R"([{"content":"Where is line 2?","role":"user"}])");
    replies = {answer_reply("x")};
    failure();
    ASSERT_EQ(permits.size(), 2u);
    EXPECT_EQ(permits[0].second, permits[1].second);
}

}  // namespace
}  // namespace orvan::worker

// The real orvan-worker against a platform on loopback: a direct answer and questions over folders, from
// dispatch to delivery.

#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/worker/peer_harness.h"
#include "tests/support/worker/temp_folder.h"
#include "worker/crypto.h"
#include "worker/errors.h"
#include "worker/journal.h"
#include "worker/platform_client.h"
#include "worker/snapshot.h"

namespace orvan::worker {
namespace {

using orvan::testing::LoopbackRequest;
using orvan::testing::LoopbackResponse;
using orvan::testing::LoopbackServer;
using orvan::testing::TempFolder;
using orvan::testing::WorkerPeer;

// The worker receives this key in base64 and the tests open the same journal with the raw bytes,
// so both sides must use this one constant.
const Bytes kKey(32, 7);

// Builds one server-sent event. The id stands on its own line and, as a string, in the body;
// dump() without an indent keeps the body on one data line, and the blank line ends the event.
// frame(1, "delta", ...) therefore has "id: 1" outside and "id":"1" inside.
std::string frame(int id, const char* kind, const Value& data) {
    Value body = Value::object();
    body["id"] = std::to_string(id);
    body["kind"] = kind;
    body["data"] = data;
    return "id: " + std::to_string(id) + "\nevent: " + kind + "\ndata: " + body.dump() + "\n\n";
}

// The session is revoked once on the event stream: the worker asks the app for a fresh access with a second
// dispatch packet for the same step, then streams the answer, delivers it once and journals the delivery.
TEST(WorkerWithPlatform, ADirectAnswerIsStreamedDeliveredOnceAndJournaled) {
    LoopbackServer server;
    server.start();
    server.route("GET", "/v1/models", 200, R"([{"id":"m","kind":"chat","callable":true,"max_output_tokens":100}])");
    server.route("POST", "/v1/ai/operations", 201, R"({"id":"op-1"})");
    // The first read of the stream finds 1 and is refused; the counter is then 0 or less, so later
    // reads get the events.
    std::atomic<int> revoked{1};
    server.route("GET", "/v1/ai/operations/op-1/events", [&](const LoopbackRequest&, LoopbackResponse& response) {
        if (revoked-- > 0) {
            response.status = 401;
            response.body = R"({"error":{"code":"session_revoked"}})";
            return;
        }
        // The snapshot already says the operation succeeded, yet the text follows it. The worker
        // must read on after the final state to deliver "Hello, folder".
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.body = "event: snapshot\ndata: " +
                        Value::parse(R"({"operation":{"execution":"succeeded","usage":{"input_tokens":4}}})").dump() +
                        "\n\n" + frame(1, "delta", Value::parse(R"({"text":"Hello, "})")) +
                        frame(2, "delta", Value::parse(R"({"text":"folder"})")) + "event: caught_up\ndata: {}\n\n";
    });

    TempFolder temp;
    const std::string journal = temp / "journal.db";
    Value start = Value::object();
    start["journal_path"] = journal;
    start["journal_key"] = base64Encode(kKey);
    start["account_id"] = "acct";
    start["platform_url"] = server.baseURL();
    start["work"] = Value::parse(R"({"job_id":"job","attempt":1,"plan":{"protocol":1,"kind":"turn","provider":"p",
        "model":"m","request":{"messages":[{"role":"user","content":"Hi"}],"max_tokens":50}}})");

    WorkerPeer peer;
    peer.send(start);
    std::vector<Value> results;
    int dispatches = 0;
    // Plays the app's side until the worker has no more packets. Dispatches and results get a
    // reply; other packets are passed over unless they report an error.
    while (auto packet = peer.read()) {
        const std::string type = (*packet)["type"];
        if (type == "dispatch") {
            Value reply = Value::parse(R"({"type":"tallwick_access","access":{"run_id":"run-1"}})");
            // Numbered tokens, "token-1" then "token-2", let the test tell afterwards which access
            // a request used.
            reply["access"]["access_token"] = "token-" + std::to_string(++dispatches);
            peer.send(reply);
        } else if (type == "result") {
            results.push_back(*packet);
            peer.send(Value::parse(R"({"type":"ack"})"));
        } else {
            EXPECT_NE(type, "error") << packet->dump();
        }
    }
    EXPECT_EQ(peer.wait(), 0);

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["result"]["text"], "Hello, folder");
    EXPECT_EQ(results[0]["result"]["diagnostics"]["input_tokens"], 4);  // from the operation's usage
    // One dispatch for the step itself and one after the 401; the operation is not delivered twice
    // for it.
    EXPECT_EQ(dispatches, 2);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The last request has to carry the second access, not the revoked one.
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer token-2");
    // Request 0 lists the models and request 1 starts the operation. The plan's max_tokens of 50
    // goes out under the platform's name for it, below the model's limit of 100.
    EXPECT_EQ(Value::parse(requests[1].body)["max_output_tokens"], 50);

    // Opened only after peer.wait(), when the worker has finished with the file. The entry's key
    // is the job id and the attempt.
    Journal j(journal, kKey, "acct");
    const auto entry = j.get("job:1");
    EXPECT_EQ(entry.state, "completed");
    EXPECT_EQ(entry.payload["result"]["text"], "Hello, folder");
    EXPECT_EQ(j.delivery_status().pending, 0);
}

// A platform whose model replies to each step of a conversation from a script: step k's operation "op-k"
// streams the reply's pieces as deltas, then its final state.
struct Step {
    // The pieces joined give the whole reply. A split may fall inside a JSON string, which makes
    // the worker handle a reply that is still incomplete.
    std::vector<std::string> pieces;
    // The defaults describe a step that ends normally; a test names state and usage only where
    // they matter to it.
    const char* state = R"({"execution":"succeeded","stop_reason":"end_turn"})";
    const char* usage = R"({"input_tokens":10,"output_tokens":4})";
};

// Keeps no record of the conversation: the step is worked out from each request, so the script
// holds across several worker processes talking to the same server.
class ConversationPlatform {
    std::vector<Step> steps_;  // before the server, whose handlers read it

public:
    explicit ConversationPlatform(std::vector<Step> steps) : steps_(std::move(steps)) {
        server.start();
        server.route("GET", "/v1/models", 200,
                     R"([{"id":"m","kind":"chat","callable":true,"capabilities":["effort","structured_output"]}])");
        // The system turn, the question, then an assistant and a user turn per earlier step.
        server.route("POST", "/v1/ai/operations", [](const LoopbackRequest& request, LoopbackResponse& response) {
            const Value body = Value::parse(request.body);
            response.status = 201;
            // Two messages give (2 - 2) / 2 = 0 and "op-0", four give "op-1", six give "op-2".
            // Starting the same step twice would yield the same id, so tests count the requests
            // through started() instead.
            response.body = R"({"id":"op-)" + std::to_string((body["messages"].size() - 2) / 2) + "\"}";
        });
        for (std::size_t k = 0; k < steps_.size(); ++k) {
            // k is captured by value because the loop variable is gone when the handler runs. The
            // captured this means the object must stay where it was built.
            server.route("GET", "/v1/ai/operations/op-" + std::to_string(k) + "/events",
                         [this, k](const LoopbackRequest&, LoopbackResponse& response) {
                             response.headers = {{"Content-Type", "text/event-stream"}};
                             // Ids restart with each request and the body is built afresh, so a
                             // resumed attempt that reads an operation again gets the same events.
                             int id = 0;
                             for (const auto& piece : steps_[k].pieces) {
                                 Value delta = Value::object();
                                 delta["text"] = piece;
                                 response.body += frame(++id, "delta", delta);
                             }
                             // The usage is put inside the operation object beside its state, and
                             // the snapshot comes after the deltas here, unlike in the
                             // direct-answer test.
                             Value operation = Value::parse(steps_[k].state);
                             operation["usage"] = Value::parse(steps_[k].usage);
                             Value snapshot = Value::object();
                             snapshot["operation"] = operation;
                             response.body +=
                                 "event: snapshot\ndata: " + snapshot.dump() + "\n\nevent: caught_up\ndata: {}\n\n";
                         });
        }
    }

    // The bodies of the operations started, in order.
    std::vector<Value> started() const {
        // The only POST route starts operations. Model lists and stream reads are GETs, so reading
        // an old operation again adds nothing to this list.
        std::vector<Value> bodies;
        for (const auto& r : server.requests())
            if (r.method == "POST") bodies.push_back(Value::parse(r.body));
        return bodies;
    }

    LoopbackServer server;
};

// A folder snapshot stored in the journal as an index run leaves it.
class FolderQuestion : public ::testing::Test {
protected:
    // Runs before the worker starts, because the start packet names the folder by id alone and
    // carries no files.
    FolderQuestion() {
        // Each text is written twice, as the content and as the input of its hash; change both
        // together.
        std::vector<std::pair<std::string, SourceFile>> files = {
            {"README.md", {"# Tool\nRun make.\n", sha256_hex("# Tool\nRun make.\n")}},
            {"src/main.c", {"int main() {\n  return 7;\n}\n", sha256_hex("int main() {\n  return 7;\n}\n")}}};
        snapshot = Snapshot{"folder-1", snapshot_digest(files), files};
        // The temporary Journal closes at the end of the statement, so the test does not hold it
        // while the worker runs.
        Journal(journal, kKey, "acct").store_snapshot(snapshot);
    }

    // Builds the model's reply that asks for a tool. Source and snapshot ids are added here since
    // the digest is known only at run time. The arguments travel as a string of JSON inside the
    // JSON reply, and text is present but empty, so a tool reply has the same four members as an
    // answer.
    std::string tool(const char* name, const char* arguments) const {
        Value a = Value::parse(arguments);
        a["source_id"] = snapshot.source_id;
        a["snapshot_id"] = snapshot.digest;
        Value reply = Value::object();
        reply["action"] = "tool";
        reply["name"] = name;
        reply["arguments"] = a.dump();
        reply["text"] = "";
        return reply.dump();
    }

    // Runs one question through the real worker, answering as the app does; returns every packet. The app
    // refuses the dispatch of step `refuse`, and marks the steps in `unissued` as never dispatched before.
    std::vector<Value> ask(const ConversationPlatform& platform, int* status, int attempt = 1, int refuse = -1,
                           std::set<int> unissued = {}) {
        Value start = Value::object();
        start["journal_path"] = journal;
        start["journal_key"] = base64Encode(kKey);
        start["account_id"] = "acct";
        start["platform_url"] = platform.server.baseURL();
        start["worker_protocol"] = 2;
        start["operation_receipts"] = true;
        // The same id the fixture stored its snapshot under.
        start["sources"] = Value::parse(R"([{"id":"folder-1"}])");
        start["work"] = Value::parse(R"({"job_id":"job","attempt":1,"plan":{"protocol":1,"kind":"turn",
            "provider":"p","model":"m","request":{"messages":[{"role":"user","content":"What does main return?"}],
            "system":"Answer briefly.","effort":"low","max_tokens":200}}})");
        // Attempt 2 names attempt 1 as the one to resume. It keeps the job id and the journal
        // file, through which the earlier steps are found.
        if (attempt > 1) {
            start["work"]["attempt"] = attempt;
            start["work"]["resume_attempt"] = attempt - 1;
        }
        WorkerPeer peer;
        peer.send(start);
        std::vector<Value> packets;
        while (auto packet = peer.read()) {
            packets.push_back(*packet);
            const std::string type = (*packet)["type"];
            if (type == "dispatch") {
                // Steps count from 0, so refuse = 2 means the third one, and the default of -1
                // matches none.
                const int step = (*packet)["step"];
                Value reply = Value::parse(R"({"type":"tallwick_access","access":{"access_token":"t","run_id":"r"}})");
                if (unissued.count(step)) reply["access"]["dispatch_previously_unissued"] = true;
                // "retain" in place of an access is the app's refusal.
                peer.send(step == refuse ? Value::parse(R"({"type":"retain"})") : reply);
            } else if (type == "operation" || type == "result") peer.send(Value::parse(R"({"type":"ack"})"));
        }
        *status = peer.wait();
        return packets;
    }

    // Flattens the packets into one list of names that a test can compare in order. A progress
    // packet whose event is the stage "syncing" becomes "syncing"; other progress goes by its
    // event's kind, and remaining packets by their type.
    static std::vector<std::string> kinds(const std::vector<Value>& packets) {
        std::vector<std::string> out;
        for (const auto& p : packets) {
            std::string kind = p["type"];
            if (kind == "progress") kind = p["event"]["kind"] == "stage" ? p["event"]["name"] : p["event"]["kind"];
            out.push_back(kind);
        }
        return out;
    }

    TempFolder temp;
    // Initialised from temp, which must stay declared above it. Each test gets its own fixture, so
    // no job carries over, while two calls of ask in one test share this journal.
    const std::string journal = temp / "journal.db";
    Snapshot snapshot;
};

TEST_F(FolderQuestion, IsAnsweredThroughToolRoundsAndDeliveredOnce) {
    // Two tool rounds and an answer. The answer is split inside its text, after "main returns 7",
    // so the worker has to show text before the reply's JSON is complete.
    ConversationPlatform platform(
        {Step{{tool("search_text", R"({"query":"RETURN"})")}},
         Step{{tool("read_file", R"({"path":"src/main.c","start_line":1,"end_line":3})")}},
         Step{{R"({"action":"answer","name":"","arguments":"","text":"main returns 7)", R"( (src/main.c, line 2)."})"},
              R"({"execution":"succeeded","stop_reason":"end_turn"})",
              R"({"input_tokens":30,"output_tokens":9})"}});
    int status = -1;
    const auto packets = ask(platform, &status);
    EXPECT_EQ(status, 0);
    // Each step contributes investigating, dispatch and operation. Only the last adds append, once
    // per piece: the JSON of the tool rounds is not shown as answer text.
    EXPECT_EQ(kinds(packets), (std::vector<std::string>{"preparing_sources", "diagnostics", "investigating", "dispatch",
                                                        "operation", "investigating", "dispatch", "operation",
                                                        "investigating", "dispatch", "operation", "append", "append",
                                                        "diagnostics", "validating", "syncing", "result"}));
    const Value& result = packets.back()["result"];
    EXPECT_EQ(result["text"], "main returns 7 (src/main.c, line 2).");
    EXPECT_EQ(result["steps"], 3);
    ASSERT_EQ(result["citations"].size(), 1u);
    EXPECT_EQ(result["citations"][0]["path"], "src/main.c");
    EXPECT_EQ(result["source_snapshots"], Value::array({snapshot.manifest()}));
    EXPECT_EQ(result["diagnostics"]["provider_calls"], 3);
    // 10 + 10 + 30, the last step having its own usage; the output is 4 + 4 + 9 = 17.
    EXPECT_EQ(result["diagnostics"]["input_tokens"], 50);
    EXPECT_EQ(result["diagnostics"]["output_tokens"], 17);
    // The length of the answer's text alone, without the JSON around it or the tool replies.
    EXPECT_EQ(result["diagnostics"]["output_characters"], 36);

    // One operation per step, each with the reply schema and the conversation so far.
    const auto started = platform.started();
    ASSERT_EQ(started.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        // 2, 4 and 6 messages: each finished round adds the model's reply and the tool's result.
        // The server's choice of operation id relies on this growth.
        EXPECT_EQ(started[k]["messages"].size(), 2 + 2 * k);
        EXPECT_EQ(started[k]["output_schema"]["properties"]["action"]["enum"], Value::parse(R"(["tool","answer"])"));
        EXPECT_EQ(started[k]["effort"], "low");
        EXPECT_EQ(started[k]["max_output_tokens"], 200);
    }
    // Message 0 is the system turn, 1 the question, 2 the first tool request and 3 its result.
    // rfind from position 0 tests for a prefix.
    EXPECT_EQ(started[2]["messages"][3]["content"].get<std::string>().rfind("Read-only tool result: ", 0), 0u);

    Journal j(journal, kKey, "acct");
    EXPECT_EQ(j.get("job:1").state, "completed");
    const Value steps = j.saved_steps("job:1");
    // The saved operation id is what a later attempt needs to read a step instead of starting it
    // again.
    for (const char* k : {"0", "1", "2"}) EXPECT_EQ(steps[k]["platform_operation_id"], std::string("op-") + k);
}

// The app refuses the third step: the work needs attention. The next attempt resumes it, reading the two
// operations that already ran instead of starting them again, and starts only the third.
TEST_F(FolderQuestion, AResumedAttemptReadsTheOperationsThatAlreadyRan) {
    ConversationPlatform platform(
        {Step{{tool("list_files", "{}")}}, Step{{tool("read_file", R"({"path":"README.md"})")}},
         Step{{R"({"action":"answer","name":"","arguments":"","text":"Run make (README.md, line 2)."})"}}});
    int status = -1;
    // Attempt 1, with the app refusing step 2.
    auto packets = ask(platform, &status, 1, 2);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(packets.back(), Value::parse(R"({"type":"error","code":"LOCAL_WORK_NEEDS_ATTENTION"})"));
    // The refusal arrives before the third operation is started, so nothing has been spent on that
    // step.
    EXPECT_EQ(platform.started().size(), 2u);

    // Step 2 is marked as never issued, which tells the worker that no earlier operation for it
    // can exist. Steps 0 and 1 carry no such mark.
    packets = ask(platform, &status, 2, -1, {2});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(packets.back()["type"], "result") << packets.back().dump();
    EXPECT_EQ(packets.back()["result"]["text"], "Run make (README.md, line 2).");
    // Resumed steps count too, although this attempt started only one operation.
    EXPECT_EQ(packets.back()["result"]["steps"], 3);
    // The server outlives both workers, so this is the total for the two attempts: two from the
    // first and one from the second.
    EXPECT_EQ(platform.started().size(), 3u);  // each step paid once
    Journal j(journal, kKey, "acct");
    EXPECT_EQ(j.get("job:2").state, "completed");
    // The new attempt's entry holds the step under its original operation id, so it stands without
    // the first entry.
    EXPECT_EQ(j.saved_steps("job:2")["0"]["platform_operation_id"], "op-0");
}

// The model's output limit cuts the answer off after evidence was read: the shown text is delivered as a
// partial answer, and the work completes.
TEST_F(FolderQuestion, AnAnswerCutOffByTheOutputLimitIsDeliveredAsPartial) {
    // The pieces join to a reply with neither the closing quote nor the brace, so it does not
    // parse as JSON. The text has to come from what was read up to the cut.
    ConversationPlatform platform(
        {Step{{tool("read_file", R"({"path":"src/main.c"})")}},
         Step{{R"({"action":"answer","name":"","arguments":"","text":"main retu)", R"(rns 7 and)"},
              R"({"execution":"failed","error_code":"output_incomplete"})"}});
    int status = -1;
    const auto packets = ask(platform, &status);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(packets.empty());
    const Value& last = packets.back();
    ASSERT_EQ(last["type"], "result") << last.dump();
    EXPECT_EQ(last["result"]["text"], "main returns 7 and");
    // The scripted state has an error code and no stop_reason, so the worker derives this value
    // from "output_incomplete".
    EXPECT_EQ(last["result"]["stop_reason"], "max_output_tokens");
    EXPECT_EQ(last["result"]["steps"], 2);
    EXPECT_EQ(last["result"]["diagnostics"]["provider_calls"], 1);
    Journal j(journal, kKey, "acct");
    EXPECT_EQ(j.get("job:1").state, "completed");
    // The journal keeps the same partial text that was delivered.
    EXPECT_EQ(j.saved_steps("job:1")["1"]["response"]["response"]["text"], "main returns 7 and");
}

// The server has no routes and serves only to count requests, which shows that the refusal happens
// locally.
TEST(WorkerWithPlatform, RequestMembersTheClientDoesNotTakeFailBeforeAnyRequest) {
    LoopbackServer server;
    server.start();
    const auto platform = http_platform(server.baseURL());
    const char* refused[] = {
        R"({"system":"s"})",                       // no messages
        R"({"messages":[],"temperature":1})",      // not a member the client takes
        R"({"messages":[],"max_tokens":"many"})",  // wrong type
        R"({"messages":"Hi"})",
        R"({"messages":[],"search":1})",
    };
    for (const char* request : refused) {
        Access access;
        // A complete access, so that the request is the only reason left for the call to fail.
        access.value = Value::parse(R"({"access_token":"t","run_id":"r"})");
        EXPECT_THROW(platform->events("p", access, "m", Value::parse(request), [](const StreamEvent&) { return true; }),
                     WorkerError)
            << request;
    }
    // Checked after the whole list: a single request from one of the calls would show here.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(WorkerWithPlatform, OutlinesAreCheckedAgainstTheirSectionCount) {
    Value outline = Value::parse(R"({"knowledge":"k","teacher":"t","sections":[]})");
    // Four sections, the number that the checks below agree or disagree with.
    for (int i = 0; i < 4; ++i) outline["sections"].push_back(Value::parse(R"({"title":"T","objective":"O"})"));
    const std::string text = outline.dump();
    EXPECT_TRUE(outline_ok(text, "auto"));
    // An outline wrapped in a Markdown code fence is accepted like the bare JSON.
    EXPECT_TRUE(outline_ok("```json\n" + text + "\n```", 4));
    EXPECT_FALSE(outline_ok(text, 5));
    // A string other than "auto" is refused before the outline is looked at, although this outline
    // does have four sections.
    EXPECT_FALSE(outline_ok(text, "four"));
    // Text that is no outline makes the validator throw, and outline_ok turns that into false.
    EXPECT_FALSE(outline_ok("no outline", "auto"));
}

}  // namespace
}  // namespace orvan::worker

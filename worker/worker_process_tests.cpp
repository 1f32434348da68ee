// The real orvan-worker, driven over its pipes.

#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/Encoding.h"
#include "base/Text.h"
#include "tests/support/OtherUsersListener.h"
#include "tests/support/worker/peer_harness.h"
#include "tests/support/worker/temp_folder.h"
#include "worker/crypto.h"
#include "worker/journal.h"

namespace orvan::worker {
namespace {

using orvan::testing::TempFolder;
using orvan::testing::WorkerPeer;

// A journal key is exactly 32 bytes; a key of 31 is refused below.
const Bytes kProcessKey(32, 5);

// Gives each test its own folder, with the journal under "state". Setup does not create "state",
// so a test can prove that a run left the journal alone by checking that the folder does not
// exist.
class WorkerProcess : public ::testing::Test {
protected:
    std::string journal_path() const { return temp / "state/journal.db"; }
    Value base(const char* mode) const {
        Value p = Value::object();
        // With a null mode the field is left out, and the caller adds "work" to make the packet a
        // work run.
        if (mode) p["mode"] = mode;
        p["journal_path"] = journal_path();
        p["journal_key"] = base64Encode(kProcessKey);
        p["account_id"] = "acct";
        p["platform_url"] = "http://127.0.0.1:1";
        return p;
    }
    Value index_packet(const std::string& id, const std::string& path) const {
        Value p = base("index");
        p["source"] = Value::object();
        p["source"]["id"] = id;
        p["source"]["path"] = path;
        return p;
    }
    // Sends no replies, so it suits runs that end without waiting for one. The pair holds the
    // packets and the exit status.
    std::pair<std::vector<Value>, int> run_once(const Value& start) {
        WorkerPeer peer;
        peer.send(start);
        return peer.finish();
    }
    // Adds `n` finished results waiting for delivery.
    void store_results(int n, int first = 0) {
        // The journal is a local object, so it is closed before a worker process is started on the
        // same file. Each id is the job id and the attempt: store_results(3) leaves job0:1, job1:1
        // and job2:1, each accepted first and then completed.
        Journal j(journal_path(), kProcessKey, "acct");
        for (int i = first; i < first + n; ++i) {
            std::string id = "job" + std::to_string(i) + ":1";
            Value payload = Value::object();
            payload["work"] = Value::object();
            payload["work"]["job_id"] = "job" + std::to_string(i);
            j.accept(id, payload);
            Value result = Value::object();
            result["text"] = "answer " + std::to_string(i);
            j.complete(id, result);
        }
    }
    void kill_series(const Value& work, const std::string& script, int protocol, int packets, int statements,
                     const std::function<void()>& prepare = {});
    TempFolder temp;
};

// Builds the complete packet, so that comparing against it also rules out extra fields such as a
// detail.
Value error_of(const char* code) {
    Value p = Value::object();
    p["type"] = "error";
    p["code"] = code;
    return p;
}

TEST_F(WorkerProcess, ProtocolInfoIsOneExactLine) {
    WorkerPeer peer({"--protocol-info"});
    // Compared as text and not as JSON, so even the blanks after the colon and the comma are
    // fixed. The output must end after this line.
    EXPECT_EQ(peer.read_line(), std::optional<std::string>("{\"protocols\": [1, 2]}"));
    EXPECT_EQ(peer.read_line(), std::nullopt);
    EXPECT_EQ(peer.wait(), 0);

    WorkerPeer other({"--protocol-info", "x"});  // not recognised: reads a start packet
    other.close_input();
    auto [packets, status] = other.finish();
    EXPECT_EQ(packets, std::vector<Value>{error_of("LOCAL_WORK_NEEDS_ATTENTION")});
    EXPECT_EQ(status, 1);
}

TEST_F(WorkerProcess, BadStartPacketsEndWithTheErrorAndTouchNothing) {
    // Starts from a valid outbox packet and applies one change, so that this change alone can be
    // the cause of the refusal.
    auto bad = [&](std::function<void(Value&)> change) {
        Value p = base("outbox");
        change(p);
        return p.dump() + "\n";
    };
    // The over-long line has 16,777,217 blanks, which pass the limit of 16,777,216 characters
    // before the object even starts. The key that is not strict base64 encodes 0xff bytes, which
    // the URL alphabet writes with "_" where the standard one has "/".
    struct Case {
        const char* name;
        std::string line;
    } cases[] = {
        {"not JSON", "{\"mode\": \n"},
        {"not an object", "[1, 2]\n"},
        {"empty input", ""},
        {"invalid UTF-8", "{\"mode\": \"\xff\"}\n"},
        {"over-long line", std::string(16'777'217, ' ') + "{}\n"},
        {"key of 31 bytes", bad([](Value& p) { p["journal_key"] = base64Encode(Bytes(31, 1)); })},
        {"key not strict base64", bad([](Value& p) { p["journal_key"] = base64URLEncode(Bytes(32, 0xff)); })},
        {"key with blanks", bad([](Value& p) { p["journal_key"] = " " + base64Encode(kProcessKey); })},
        {"missing key", bad([](Value& p) { p.erase("journal_key"); })},
        {"platform not https", bad([](Value& p) { p["platform_url"] = "http://example.com"; })},
        {"too many exclusions", bad([](Value& p) {
             p["exclude"] = Value::array({"a", "b", "c", "d", "e"});
         })},
        {"protocol 3", bad([](Value& p) {
             // Without a mode the packet asks for a work run. The protocols that the worker
             // announces are 1 and 2, so 3 is refused.
             p.erase("mode");
             p["worker_protocol"] = 3;
         })},
        {"unsupported plan", bad([](Value& p) {
             // The plan has a protocol number of its own: worker protocol 2 runs plans of protocol
             // 1 in the tests below, while a plan of protocol 2 is refused here.
             p.erase("mode");
             p["work"] = Value::parse(R"({"job_id":"j","attempt":1,"plan":{"protocol":2,"kind":"turn"}})");
         })},
        {"work without job", bad([](Value& p) {
             p.erase("mode");
             p["work"] = Value::object();
         })},
    };
    for (const auto& c : cases) {
        WorkerPeer peer;
        peer.send_raw(c.line);
        peer.close_input();
        auto [packets, status] = peer.finish();
        EXPECT_EQ(packets, std::vector<Value>{error_of("LOCAL_WORK_NEEDS_ATTENTION")}) << c.name;
        EXPECT_EQ(status, 1) << c.name;
        // This one refusal is not required to come before the journal folder is made; the others
        // must leave no trace on disk.
        if (std::string(c.name) != "too many exclusions")
            EXPECT_FALSE(std::filesystem::exists(temp / "state")) << c.name;
        // Clears what a case may have left, so that the check of the next one is not misled.
        std::filesystem::remove_all(temp / "state");
    }
}

TEST_F(WorkerProcess, AStartLineOfExactlyTheLimitIsRead) {
    Value p = base("outbox");
    p["padding"] = "";
    // Measured with empty padding, this gives the size of everything around it. Bytes can be
    // counted as characters here because the packet is ASCII so far.
    std::string line = p.dump();
    // Pad with two-byte characters and ASCII so that the line, its line feed included, holds exactly the
    // limit in characters while its bytes go beyond it.
    std::size_t room = 16'777'216 - 1 - line.size();
    std::string padding;
    // Half of the room goes to two-byte characters, one per character of the limit. With a room of
    // 5 this gives 2 of them and 3 ASCII letters: 5 characters in 7 bytes.
    for (std::size_t i = 0; i < room / 2; ++i) padding += "\xc3\xa9";
    padding += std::string(room - room / 2, 'x');
    p["padding"] = padding;
    line = p.dump() + "\n";
    // Guards the arithmetic above: were the padding escaped on output, the line would be longer
    // and the test would no longer sit on the limit.
    ASSERT_EQ(text::scalarCount(line), 16'777'216u);
    WorkerPeer peer;
    peer.send_raw(line);
    auto [packets, status] = peer.finish();
    ASSERT_EQ(packets.size(), 1u);
    // The unknown "padding" field is accepted, and the run ends as an outbox run with nothing to
    // deliver.
    EXPECT_EQ(packets[0]["type"], "done");
    EXPECT_EQ(status, 0);

    WorkerPeer over;
    over.send_raw(line.substr(0, line.size() - 1) + "x\n");
    auto [over_packets, over_status] = over.finish();
    EXPECT_EQ(over_packets, std::vector<Value>{error_of("LOCAL_WORK_NEEDS_ATTENTION")});
    EXPECT_EQ(over_status, 1);
}

TEST_F(WorkerProcess, IndexRunSealsTheFolderAndReportsItsStages) {
    temp.write("src/a.txt", "hello");
    // Counted in the total of 2 but not captured, because its one byte is a NUL. The snapshot
    // therefore reports 1 file and the 5 bytes of "hello".
    temp.write("src/b.bin", std::string("\0", 1));
    auto [packets, status] = run_once(index_packet("s1", temp / "src"));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], Value::parse(R"({"type":"index","stage":"counting"})"));
    EXPECT_EQ(packets[1], Value::parse(R"({"type":"index","stage":"reading","total":2,"files":0})"));
    EXPECT_EQ(packets[2]["type"], "indexed");
    const Value& snap = packets[2]["snapshot"];
    EXPECT_EQ(snap["source_id"], "s1");
    EXPECT_EQ(snap["file_count"], 1);
    EXPECT_EQ(snap["bytes"], 5);
    // Opens the journal from the test process with the same key and account, to see that the
    // stored snapshot is the one the packet reported.
    Journal j(journal_path(), kProcessKey, "acct");
    Snapshot stored = j.snapshot("s1");
    EXPECT_EQ(stored.digest, snap["digest"].get<std::string>());
    EXPECT_EQ(stored.files.at(0).second.text, "hello");

    // An empty folder is a valid source: it passes through the same three packets with zeros and
    // is not refused.
    std::filesystem::create_directories(temp.path() / "none");
    auto [empty_packets, empty_status] = run_once(index_packet("s2", temp / "none"));
    EXPECT_EQ(empty_status, 0);
    ASSERT_EQ(empty_packets.size(), 3u);
    EXPECT_EQ(empty_packets[1]["total"], 0);
    EXPECT_EQ(empty_packets[2]["snapshot"]["file_count"], 0);
    EXPECT_EQ(empty_packets[2]["snapshot"]["bytes"], 0);
}

TEST_F(WorkerProcess, IndexRefusalsEndNormallyAndLeaveTheJournalAlone) {
    // A refused folder is an answer to the app, so the exit status is 0, while a bad start packet
    // ends with 1.
    auto [missing, status] = run_once(index_packet("s1", temp / "missing"));
    EXPECT_EQ(missing, std::vector<Value>{error_of("FOLDER_NOT_FOUND")});
    EXPECT_EQ(status, 0);
    temp.write("file", "x");
    EXPECT_EQ(run_once(index_packet("s1", temp / "file")).first, std::vector<Value>{error_of("FOLDER_NOT_FOUND")});

    // One file over what an index run accepts. The refusal follows the first packet directly, so
    // it comes from the count, before the reading stage begins.
    for (int i = 0; i < 20'001; ++i) temp.write("many/f" + std::to_string(i), "");
    auto [many, many_status] = run_once(index_packet("s1", temp / "many"));
    EXPECT_EQ(many_status, 0);
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[1], Value::parse(R"({"type":"error","code":"SOURCE_LIMIT","detail":{"files":"20001"}})"));
    // None of the three refused runs may have created the journal.
    EXPECT_FALSE(std::filesystem::exists(temp / "state"));
}

TEST_F(WorkerProcess, OutboxDeliversEightInOrderAndDefersTheRest) {
    // With no journal yet, an outbox run still succeeds and reports nothing pending.
    auto [empty, empty_status] = run_once(base("outbox"));
    EXPECT_EQ(empty, std::vector<Value>{Value::parse(R"({"type":"done","delivery":{"pending":0,"conflicts":0}})")});
    EXPECT_EQ(empty_status, 0);

    // Makes job0 to job9. The run is told to leave out job0, so it can offer nine, of which one
    // run sends eight.
    store_results(10);
    WorkerPeer peer;
    Value start = base("outbox");
    start["exclude"] = Value::array({"job0:1"});
    peer.send(start);
    std::vector<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto p = peer.read();
        ASSERT_TRUE(p);
        ASSERT_EQ((*p)["type"], "result");
        seen.push_back((*p)["work"]["job_id"]);
        EXPECT_EQ((*p)["result"]["text"], "answer " + seen.back().substr(3));
        // job1 gets a conflict, job2 is retained and the six others are acknowledged. Each reply
        // must be sent before the next result is read.
        const char* reply = i == 0 ? "conflict" : i == 1 ? "retain" : "ack";
        peer.send(Value::parse(std::string(R"({"type":")") + reply + "\"}"));
    }
    auto [rest, status] = peer.finish();
    EXPECT_EQ(seen, (std::vector<std::string>{"job1", "job2", "job3", "job4", "job5", "job6", "job7", "job8"}));
    // Of the ten results six are gone. The four pending are job0 (excluded), job1 (conflict), job2
    // (retained) and job9 (over the eight), so a conflict counts in both numbers.
    EXPECT_EQ(rest, std::vector<Value>{Value::parse(R"({"type":"done","delivery":{"pending":4,"conflicts":1}})")});
    EXPECT_EQ(status, 0);
}

// Kills an outbox run at every packet boundary and after every journal statement, then runs outbox again
// until nothing is due: each result is acknowledged once, no acknowledged result is offered again, and the
// journal opens clean.
TEST_F(WorkerProcess, OutboxSurvivesKillsAtEveryWritePoint) {
    const int results = 3;
    struct Point {
        int packet = -1;     // kill after reading this many result packets (before replying)
        int statement = -1;  // or after this many journal statements
    };
    std::vector<Point> points;
    // With k = 0 the kill comes at the first result, before any reply. With k = 3 there is no
    // fourth result, so that run gets through all its deliveries.
    for (int k = 0; k <= results; ++k) points.push_back({k, -1});
    for (int s = 1; s <= results; ++s) points.push_back({-1, s});
    for (const auto& point : points) {
        std::filesystem::remove_all(temp / "state");
        store_results(results);
        // Counts every offer of a result, over the killed run and the later ones. The set below it
        // holds only what was acknowledged during the first run.
        std::map<std::string, int> sent;
        std::set<std::string> acknowledged;
        {
            std::vector<std::string> env;
            // The worker reads this variable and dies by itself after that many journal
            // statements; the read loop then ends because the pipe closes.
            if (point.statement > 0) env.push_back("ORVAN_WORKER_TEST_KILL_AT=" + std::to_string(point.statement));
            WorkerPeer peer({}, env);
            peer.send(base("outbox"));
            int read = 0;
            while (auto p = peer.read()) {
                if ((*p)["type"] != "result") break;
                std::string id = (*p)["work"]["job_id"];
                ++sent[id];
                // The comparison uses the count before this packet. With packet = 1, job0 is
                // acknowledged and the kill comes with job1 read but not answered.
                if (read++ == point.packet) {
                    peer.kill9();
                    break;
                }
                peer.send(Value::parse(R"({"type":"ack"})"));
                acknowledged.insert(id);
            }
            // Also reached after a normal end of the loop, so the exit status of this first run is
            // not checked.
            peer.kill9();
            peer.wait();
        }
        // One round is enough for three results, since a run sends up to eight. The further rounds
        // would reveal a result that is offered again after its acknowledgement.
        for (int round = 0; round < 3; ++round) {
            WorkerPeer peer;
            peer.send(base("outbox"));
            while (auto p = peer.read()) {
                if ((*p)["type"] != "result") break;
                std::string id = (*p)["work"]["job_id"];
                ++sent[id];
                peer.send(Value::parse(R"({"type":"ack"})"));
            }
            EXPECT_EQ(peer.wait(), 0);
        }
        std::string where = "packet " + std::to_string(point.packet) + " statement " + std::to_string(point.statement);
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(results)) << where;
        for (const auto& [id, count] : sent) {
            // Offered again only when its acknowledgement may not have reached the journal.
            EXPECT_LE(count, 2) << where << " " << id;
            // Between packets every acknowledgement that was answered has been committed.
            if (point.packet >= 0 && acknowledged.count(id)) EXPECT_EQ(count, 1) << where << " " << id;
        }
        Journal j(journal_path(), kProcessKey, "acct");
        EXPECT_EQ(j.delivery_status().pending, 0) << where;
        // Uses SQLite directly and without the key, so this checks the structure of the database
        // file and not the sealed content.
        sqlite3* db = nullptr;
        sqlite3_open(journal_path().c_str(), &db);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") << where;
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

TEST_F(WorkerProcess, AnIndexRunAndAnOutboxRunShareOneJournal) {
    // Eight is what a single outbox run delivers, so one run must empty the outbox while three
    // index runs write to the same journal.
    store_results(8);
    for (int i = 0; i < 300; ++i) temp.write("src/f" + std::to_string(i) + ".txt", std::string(1000, 'a' + i % 26));
    std::vector<std::unique_ptr<WorkerPeer>> indexers;
    for (int i = 0; i < 3; ++i) {
        indexers.push_back(std::make_unique<WorkerPeer>());
        indexers.back()->send(index_packet("s" + std::to_string(i), temp / "src"));
    }
    WorkerPeer outbox;
    outbox.send(base("outbox"));
    int delivered = 0;
    // The index runs get no attention until the outbox is done. That works because they need no
    // replies, and their few packets can wait in the pipes.
    while (auto p = outbox.read()) {
        if ((*p)["type"] != "result") break;
        ++delivered;
        outbox.send(Value::parse(R"({"type":"ack"})"));
    }
    EXPECT_EQ(outbox.wait(), 0);
    EXPECT_EQ(delivered, 8);
    for (auto& peer : indexers) {
        auto [packets, status] = peer->finish();
        EXPECT_EQ(status, 0);
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets.back()["type"], "indexed");
    }
    Journal j(journal_path(), kProcessKey, "acct");
    // Every index run used its own source id, so no snapshot may have replaced another.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(j.snapshot("s" + std::to_string(i)).files.size(), 300u);
    EXPECT_EQ(j.delivery_status().pending, 0);
}

TEST_F(WorkerProcess, IndexRunsSurviveKillsAndReplaceTheSnapshotWhole) {
    // A first complete run stores the old content, so each killed run below has a snapshot to
    // replace.
    temp.write("src/a.txt", "first");
    ASSERT_EQ(run_once(index_packet("s1", temp / "src")).second, 0);
    temp.write("src/a.txt", "second");
    // The points are after the counting packet, after the reading packet, and after the first
    // journal statement.
    struct Point {
        int packets;    // kill after this many packets
        int statement;  // or after this journal statement
    } points[] = {{1, -1}, {2, -1}, {-1, 1}};
    for (const auto& point : points) {
        std::vector<std::string> env;
        if (point.statement > 0) env.push_back("ORVAN_WORKER_TEST_KILL_AT=" + std::to_string(point.statement));
        WorkerPeer peer({}, env);
        peer.send(index_packet("s1", temp / "src"));
        // Stops after the given number of packets. With -1 the counter never meets the number, so
        // the loop reads until the worker has killed itself and the pipe closes.
        for (int i = 0; i != point.packets && peer.read(); ++i) {}
        peer.kill9();
        peer.wait();
        // The text is copied because the journal and the snapshot are temporaries that end with
        // this statement.
        std::string text = Journal(journal_path(), kProcessKey, "acct").snapshot("s1").files.at(0).second.text;
        EXPECT_TRUE(text == "first" || text == "second") << text;  // never a mix, never nothing
    }
    // After all the kills an undisturbed run must still succeed and store the new content, so
    // nothing left behind may block it.
    auto [packets, status] = run_once(index_packet("s1", temp / "src"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(packets.back()["type"], "indexed");
    EXPECT_EQ(Journal(journal_path(), kProcessKey, "acct").snapshot("s1").files.at(0).second.text, "second");
}

TEST_F(WorkerProcess, ADamagedJournalIsRefusedAndLeftAsItIs) {
    store_results(1);
    {
        WorkerPeer peer;
        Value start = base("outbox");
        // Has the right length but a different value, so the refusal comes from the journal's
        // content and not from the check of the start packet.
        start["journal_key"] = base64Encode(Bytes(32, 6));
        peer.send(start);
        auto [packets, status] = peer.finish();
        EXPECT_EQ(packets, std::vector<Value>{error_of("LOCAL_WORK_NEEDS_ATTENTION")});
        EXPECT_EQ(status, 1);
    }
    // The right key still opens the journal and finds the result waiting, so the refused run
    // changed nothing.
    EXPECT_EQ(Journal(journal_path(), kProcessKey, "acct").delivery_status().pending, 1);
    // The write-ahead log could still hold whole pages, so it is removed before the database is
    // cut to 1000 bytes.
    std::filesystem::remove(journal_path() + "-wal");
    std::filesystem::remove(journal_path() + "-shm");
    std::filesystem::resize_file(journal_path(), 1000);
    auto [packets, status] = run_once(base("outbox"));
    EXPECT_EQ(packets, std::vector<Value>{error_of("LOCAL_WORK_NEEDS_ATTENTION")});
    EXPECT_EQ(status, 1);
    // An unchanged size shows that the worker neither repaired the damaged file nor started a new
    // one in its place.
    EXPECT_EQ(std::filesystem::file_size(journal_path()), 1000u);
}

// A work run killed after each of its packets (up to `packets`) and after each journal statement (up to
// `statements`), then continued as the app does (the same identity again, then a new attempt that resumes the
// old one, then an outbox run): the result arrives and is acknowledged once, no step is paid twice, and the
// journal opens clean. `script` is the scripted platform's file; `prepare` sets up the journal for each run;
// `protocol` is the worker protocol the app asks for.
void WorkerProcess::kill_series(const Value& work, const std::string& script, int protocol, int packets, int statements,
                                const std::function<void()>& prepare) {
    struct Point {
        int packet;
        int statement;
    };
    std::vector<Point> points;
    // Starts at 1 because the kill comes on reading the k-th packet, before its reply. A point
    // past the end of a run does no harm: the run then simply completes.
    for (int k = 1; k <= packets; ++k) points.push_back({k, -1});
    for (int s = 1; s <= statements; ++s) points.push_back({-1, s});
    for (const auto& point : points) {
        std::string where = "packet " + std::to_string(point.packet) + " statement " + std::to_string(point.statement);
        std::filesystem::remove_all(temp / "state");
        // The ledger records payments outside the journal. It must start empty for each point, or
        // the payments of the last point would count as double ones.
        std::filesystem::remove(temp / "ledger");
        // Runs after the wipe because what it stores lives in the folder just removed.
        if (prepare) prepare();
        std::ofstream(temp / "script.json") << script;
        std::vector<std::string> env{"ORVAN_WORKER_SCRIPT=" + (temp / "script.json")};
        std::set<int> issued;    // the steps whose dispatch the app answered for attempt 1
        int confirmed_acks = 0;  // acknowledgements of runs that then ended normally
        int results_after_confirm = 0;
        // Plays the app for one run; kills it after `kill_after` packets when that is positive.
        auto play = [&](Value start, std::vector<std::string> extra_env, int kill_after, bool resumed) {
            std::vector<std::string> all_env = env;
            all_env.insert(all_env.end(), extra_env.begin(), extra_env.end());
            WorkerPeer peer({}, all_env, ORVAN_WORKER_SCRIPTED_BINARY);
            peer.send(start);
            int seen = 0;
            bool acked = false;
            while (auto p = peer.read()) {
                const std::string type = (*p)["type"];
                // A result that comes after a confirmed acknowledgement is a second delivery; the
                // count must stay at zero.
                if (type == "result" && confirmed_acks > 0) ++results_after_confirm;
                if (++seen == kill_after) {
                    peer.kill9();
                    break;
                }
                if (type == "dispatch") {
                    const int step = (*p)["step"];
                    // Recorded just before access is sent, so a step whose packet triggered the
                    // kill is not in the set. Both runs of attempt 1 add to it.
                    if (start["work"]["attempt"] == 1) issued.insert(step);
                    Value access = Value::parse(R"({"type":"tallwick_access","access":{"run_id":"r"}})");
                    // Tells the resumed attempt that access for this step was never given to the
                    // old one, so the step cannot have been started under it.
                    if (resumed && !issued.count(step)) access["access"]["dispatch_previously_unissued"] = true;
                    peer.send(access);
                } else if (type == "operation" || type == "result") {
                    peer.send(Value::parse(R"({"type":"ack"})"));
                    acked = acked || type == "result";
                }
            }
            int status = peer.wait();
            // An acknowledgement sent to a run that then died may not have reached the journal, so
            // it counts only together with exit status 0.
            if (acked && status == 0) ++confirmed_acks;
            return status;
        };
        Value first = base(nullptr);
        first.erase("mode");
        first["worker_protocol"] = protocol;
        first["operation_receipts"] = true;
        first["work"] = work;
        // Callers pass the sources inside the work for convenience; the start packet carries them
        // beside it.
        if (work.contains("sources")) {
            first["sources"] = work["sources"];
            first["work"].erase("sources");
        }
        std::vector<std::string> kill_env;
        if (point.statement > 0) kill_env.push_back("ORVAN_WORKER_TEST_KILL_AT=" + std::to_string(point.statement));
        play(first, kill_env, point.packet, false);
        // The app's first remedy is to start the same identity again. Only when that brings no
        // confirmed result does it try attempt 2, which names attempt 1 as the one to resume.
        if (confirmed_acks == 0) play(first, {}, -1, false);
        if (confirmed_acks == 0) {
            Value second = first;
            second["work"]["attempt"] = 2;
            second["work"]["resume_attempt"] = 1;
            play(second, {}, -1, true);
        }
        {
            WorkerPeer outbox;
            // A finished result that no run delivered is picked up here. Acknowledgements in this
            // run do not raise confirmed_acks.
            outbox.send(base("outbox"));
            while (auto p = outbox.read()) {
                if ((*p)["type"] != "result") break;
                if (confirmed_acks > 0) ++results_after_confirm;
                outbox.send(Value::parse(R"({"type":"ack"})"));
            }
            outbox.wait();
        }
        std::ifstream ledger_file(temp / "ledger");
        std::map<std::string, int> paid;  // by step
        // Only lines that begin with "new " are payments. The step is what follows the last "-s",
        // so a line ending in "-s2" counts for step 2.
        for (std::string line; std::getline(ledger_file, line);)
            if (line.rfind("new ", 0) == 0) ++paid[line.substr(line.rfind("-s") + 2)];
        for (const auto& [step, count] : paid) EXPECT_EQ(count, 1) << where << " step " << step;
        EXPECT_EQ(results_after_confirm, 0) << where;
        Journal j(journal_path(), kProcessKey, "acct");
        EXPECT_EQ(j.delivery_status().pending, 0) << where;
        // The journal is asked for "job:1", so the work passed in must have the job id "job" and
        // attempt 1.
        if (confirmed_acks == 0) {
            // Only a dispatch that was issued and whose operation never reached the journal may stay undecided.
            const Value steps = j.saved_steps("job:1");
            bool undecided = false;
            for (int step : issued)
                undecided = undecided || !steps[std::to_string(step)].contains("platform_operation_id");
            EXPECT_TRUE(undecided) << where;
        }
    }
}

TEST_F(WorkerProcess, DirectWorkRunsSurviveKillsAtEveryWritePoint) {
    // One model turn over protocol 2, killed at up to 11 packets and 9 statements, which makes 20
    // points. The scripted events stand for the platform's reply.
    kill_series(
        Value::parse(R"({"job_id":"job","attempt":1,"plan":{"protocol":1,"kind":"turn","model":"m"}})"),
        R"({"events":[["text","hello "],["text","world"],["completion",{"stop_reason":"end_turn"}]],"ledger":")" +
            (temp / "ledger") + "\"}",
        2, 11, 9);
}

// A question over a folder: a read, then the answer. A resumed attempt follows the operations that the killed
// one started, and reaches the same conversation.
TEST_F(WorkerProcess, InvestigationsSurviveKillsAtEveryWritePoint) {
    std::vector<std::pair<std::string, SourceFile>> files = {{"a.txt", {"alpha\n", sha256_hex("alpha\n")}}};
    // The digest is computed by the real function because the read call below must name this
    // snapshot by it.
    const Snapshot folder{"f1", snapshot_digest(files), files};
    Value arguments = Value::object();
    arguments["source_id"] = "f1";
    arguments["snapshot_id"] = folder.digest;
    arguments["path"] = "a.txt";
    Value read = Value::object();
    read["action"] = "tool";
    read["name"] = "read_file";
    // The arguments travel as a JSON text inside the JSON action, so they are serialized here and
    // once more with the action.
    read["arguments"] = arguments.dump();
    read["text"] = "";
    // Two steps: the first asks for the file, the second answers. Their charges of 3 and 5 tokens
    // are added up at the end of the test.
    Value script = Value::object();
    script["steps"] = Value::array();
    script["steps"].push_back(Value::array(
        {Value::array({"text", read.dump()}), Value::array({"charge", Value::parse(R"({"input_tokens":3})")})}));
    script["steps"].push_back(
        Value::array({Value::array({"text", R"({"action":"answer","name":"","arguments":"","text":"alpha, line 1"})"}),
                      Value::array({"charge", Value::parse(R"({"input_tokens":5})")})}));
    script["ledger"] = temp / "ledger";
    Value work = Value::parse(R"({"job_id":"job","attempt":1,"sources":[{"id":"f1"}],"plan":{"protocol":1,
        "kind":"turn","model":"m","request":{"messages":[{"role":"user","content":"Q"}],"system":"S","effort":"low"}}})");
    // Protocol 1: the progress packets fall between the same journal writes as the packets around them.
    kill_series(work, script.dump(), 1, 5, 12,
                [&] { Journal(journal_path(), kProcessKey, "acct").store_snapshot(folder); });

    // Undisturbed, the same run answers from both steps.
    std::filesystem::remove_all(temp / "state");
    // The wipe removed the snapshot too, so it is stored again before the run that needs it.
    Journal(journal_path(), kProcessKey, "acct").store_snapshot(folder);
    // Reuses the script file that kill_series wrote for its last point.
    WorkerPeer peer({}, {"ORVAN_WORKER_SCRIPT=" + (temp / "script.json")}, ORVAN_WORKER_SCRIPTED_BINARY);
    Value start = base(nullptr);
    start["sources"] = work["sources"];
    start["work"] = work;
    start["work"].erase("sources");
    peer.send(start);
    std::optional<Value> result;
    // This start packet does not ask for operation receipts, so the loop replies to dispatch and
    // result packets alone.
    while (auto p = peer.read()) {
        if ((*p)["type"] == "dispatch")
            peer.send(Value::parse(R"({"type":"tallwick_access","access":{"run_id":"r"}})"));
        if ((*p)["type"] == "result") {
            result = (*p)["result"];
            peer.send(Value::parse(R"({"type":"ack"})"));
        }
    }
    EXPECT_EQ(peer.wait(), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["text"], "alpha, line 1");
    // The 3 tokens of the read step and the 5 of the answer, which shows that both steps were
    // charged to the one result.
    EXPECT_EQ((*result)["diagnostics"]["input_tokens"], 8);
}

TEST_F(WorkerProcess, WorkRunsAndAnOutboxRunShareOneJournal) {
    store_results(8);
    // The path comes as a std::string, so it is written bare between the quotes given here; a
    // filesystem path would add quotes of its own.
    std::ofstream(temp / "script.json") << R"({"events":[["text","answer"]],"ledger":")" << (temp / "ledger") << "\"}";
    std::vector<std::unique_ptr<WorkerPeer>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<WorkerPeer>(
            std::vector<std::string>{}, std::vector<std::string>{"ORVAN_WORKER_SCRIPT=" + (temp / "script.json")},
            ORVAN_WORKER_SCRIPTED_BINARY));
        Value start = base(nullptr);
        start["work"] = Value::parse(R"({"attempt":1,"plan":{"protocol":1,"kind":"turn"}})");
        start["work"]["job_id"] = "w" + std::to_string(i);
        workers.back()->send(start);
    }
    WorkerPeer outbox;
    outbox.send(base("outbox"));
    // Interleave: one reply to each process in turn until all have finished.
    std::vector<WorkerPeer*> live;
    for (auto& w : workers) live.push_back(w.get());
    live.push_back(&outbox);
    int results = 0;
    while (!live.empty()) {
        // Takes one packet from each process per turn, so all five are kept moving while they
        // write to the same journal. A process that has ended is erased, and the iterator goes on
        // from the one after it.
        for (auto it = live.begin(); it != live.end();) {
            auto p = (*it)->read();
            // No packet means the process closed its output, so its exit status can be collected.
            if (!p) {
                EXPECT_EQ((*it)->wait(), 0);
                it = live.erase(it);
                continue;
            }
            const std::string type = (*p)["type"];
            if (type == "dispatch") (*it)->send(Value::parse(R"({"type":"tallwick_access","access":{"run_id":"r"}})"));
            if (type == "result") {
                ++results;
                (*it)->send(Value::parse(R"({"type":"ack"})"));
            }
            ++it;
        }
    }
    // Eight stored results from the outbox run and one from each of the four work runs.
    EXPECT_EQ(results, 12);
    Journal j(journal_path(), kProcessKey, "acct");
    EXPECT_EQ(j.delivery_status().pending, 0);
    EXPECT_TRUE(j.recover().empty());  // every run completed
    for (int i = 0; i < 4; ++i) EXPECT_EQ(j.get("w" + std::to_string(i) + ":1").payload["result"]["text"], "answer");
}

TEST_F(WorkerProcess, AWorkRunOfAnUnacknowledgedIdentitySendsItsStoredResultAgain) {
    store_results(1);
    Value start = base(nullptr);
    start["worker_protocol"] = 2;
    // Names the identity job0:1 that store_results has already completed but nobody has
    // acknowledged.
    start["work"] = Value::parse(R"({"job_id":"job0","attempt":1,"plan":{"protocol":1,"kind":"turn"}})");
    {
        WorkerPeer peer;
        peer.send(start);
        // The very first packet is the stored result: no dispatch comes before it, so the turn is
        // not run or paid again.
        auto p = peer.read();
        ASSERT_TRUE(p);
        EXPECT_EQ(*p, Value::parse(R"({"type":"result","result":{"text":"answer 0"}})"));
        peer.send(Value::parse(R"({"type":"ack"})"));
        auto [rest, status] = peer.finish();
        EXPECT_TRUE(rest.empty());
        EXPECT_EQ(status, 0);
    }
    auto [again, status] = run_once(start);  // delivered: the identity is refused now
    EXPECT_EQ(again, std::vector<Value>{error_of("LOCAL_WORK_NEEDS_ATTENTION")});
    EXPECT_EQ(status, 1);
}

// A platform address on this computer's loopback whose port another user's program took (the local backend stopped):
// the worker sends it nothing, not the request nor the platform token.
TEST_F(WorkerProcess, APlatformPortOnTheLoopbackHeldByAnotherUserIsSentNothing) {
    const int port = orvan::testing::OtherUsersListener::freePort();
    orvan::testing::OtherUsersListener other(port);
    // Without the right to act as another user the listener cannot be set up, and the test would
    // prove nothing, so it is skipped.
    if (!other.started()) GTEST_SKIP() << "this process may not take another user's id";
    Value start = base(nullptr);
    start["platform_url"] = "http://127.0.0.1:" + std::to_string(port);
    start["worker_protocol"] = 2;
    start["work"] = Value::parse(R"({"job_id":"job","attempt":1,"plan":{"protocol":1,"kind":"turn","provider":"p",
        "model":"m","request":{"messages":[{"role":"user","content":"What does main return?"}],"max_tokens":200}}})");
    WorkerPeer peer;
    peer.send(start);
    bool dispatched = false;
    // The token is handed over only in answer to a dispatch, so the progress packets before it are
    // read and dropped.
    while (!dispatched) {
        auto p = peer.read();
        ASSERT_TRUE(p) << "the run ended before it asked for its access";
        dispatched = (*p)["type"] == "dispatch";  // after its progress
    }
    peer.send(Value::parse(R"({"type":"tallwick_access","access":{"access_token":"platform_secret","run_id":"r"}})"));
    // Only another user's program listens there: the worker does not even connect, and the turn ends with the
    // platform unavailable.
    std::optional<Value> error = peer.read();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, Value::parse(R"({"type":"error","code":"platform_unavailable","detail":{},"retryable":false})"));
    // Counts connections, which is stricter than looking at received bytes: the worker must decide
    // before it connects.
    EXPECT_EQ(other.accepted(), 0);
    // The worker is ended first, so nothing can still be sent when the received bytes are checked.
    peer.kill9();
    peer.wait();
    EXPECT_EQ(other.received(), "");
}

}  // namespace
}  // namespace orvan::worker

/*
 * Exercises saving, loading and removing pending platform runs at two levels: the plain folder of
 * JSON files and the asynchronous store that hands its file work to an executor. The folder tests
 * work directly on a temporary directory and compare what is on disk with what load() returns for
 * one subject and issuer. The order tests swap in an executor that holds posted work and runs it
 * newest first, so a store that relied on execution order would leave the wrong file behind. In
 * those tests a call is first driven on the loop until its work is held, then the held work runs,
 * then the loop lets the callers finish.
 */
#include "launcher/gateway/PlatformRunStore.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Async.h"
#include "base/async/BlockingGuard.h"
#include "os/log/LogCapture.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::runTask;

// Builds a run with the identity "sub"/"iss" unless told otherwise, the same pair most tests pass
// to load(). `created` counts seconds from the reference date, so small numbers are enough to set
// an order.
PlatformRun run(std::string key, double created, std::string subject = "sub", std::string issuer = "iss") {
    PlatformRun r;
    r.key = std::move(key);
    r.subject = std::move(subject);
    r.issuer = std::move(issuer);
    r.model = "model-a";
    r.created = fromReferenceSeconds(created);
    return r;
}

void writeText(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

class PlatformRunStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: `folder` is built from `temp` and `store` from `folder`.
    // Nothing creates `folder` itself, so each test starts without it.
    TemporaryDirectory temp;
    fs::path folder = temp.path() / "Orvan" / "PendingOperations";
    PlatformRunFolder store{folder};
};

TEST(PlatformRunJsonTest, FileFormKeysAndRoundTrip) {
    // The quarter second is exact in a double, so the comparison of `created` and the round trip
    // need no tolerance.
    PlatformRun full = run("2B1C5F2E-0000-4000-8000-000000000001", 700000000.25);
    full.request = LLMRequest("sys", {LLMMessage(LLMRole::user, "q")}, "model-a", 10);
    full.id = "op_1";
    full.cursor = 12;
    full.text = "partial";
    full.actionID = "summarize";
    full.body = Bytes{'{', '}'};
    full.cancelRequested = true;
    const nlohmann::json json = full;
    EXPECT_EQ(json["created"], 700000000.25);
    // The body travels as base64: the two bytes "{}" become "e30=".
    EXPECT_EQ(json["body"], "e30=");
    EXPECT_EQ(json["request"]["maxTokens"], 10);
    EXPECT_EQ(jsonDecode<PlatformRun>(json), full);

    const PlatformRun bare = run("K", 1.5);
    const nlohmann::json bareJson = bare;
    // Optional fields without a value are left out rather than written as null, which leaves the
    // nine required keys counted below.
    for (const char* key : {"request", "id", "actionID", "body"}) EXPECT_FALSE(bareJson.contains(key)) << key;
    EXPECT_EQ(bareJson.size(), 9u);
    EXPECT_EQ(jsonDecode<PlatformRun>(bareJson), bare);

    for (const char* key :
         {"cursor", "text", "key", "subject", "issuer", "model", "created", "cancelRequested", "terminal"}) {
        // Each round starts from a full copy, so exactly one required key is absent when decoding
        // must fail.
        auto missing = bareJson;
        missing.erase(key);
        EXPECT_THROW(jsonDecode<PlatformRun>(missing), JsonError) << key;
    }
    auto mistyped = bareJson;
    // A number is not taken for a boolean, even 0.
    mistyped["terminal"] = 0;
    EXPECT_THROW(jsonDecode<PlatformRun>(mistyped), JsonError);
}

TEST_F(PlatformRunStoreTest, LoadWithoutAFolderCreatesNothing) {
    EXPECT_TRUE(store.load("sub", "iss").empty());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(PlatformRunStoreTest, SaveReplacesRemoveDeletesAndPermissionsArePrivate) {
    PlatformRun r = run("RUN-1", 10);
    store.save(r);
    // Same key, new state: the second save must replace RUN-1.json, so load() gives only the later
    // run and the folder holds one entry, with no temporary file left beside it.
    r.cursor = 5;
    r.text = "second";
    r.terminal = true;
    store.save(r);
    EXPECT_EQ(store.load("sub", "iss"), std::vector{r});
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(folder / "RUN-1.json"), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    store.remove(r);
    EXPECT_FALSE(fs::exists(folder / "RUN-1.json"));
    // Removing a run whose file is already gone counts as success.
    EXPECT_NO_THROW(store.remove(r));
}

TEST_F(PlatformRunStoreTest, KeysThatAreNoPlainFileNamesAreRefused) {
    // The key becomes the file name, so an empty key, a dot name or one with a path separator is
    // refused by save and remove alike.
    for (const char* key : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_THROW(store.save(run(key, 1)), FileError) << key;
        EXPECT_THROW(store.remove(run(key, 1)), FileError) << key;
    }
    EXPECT_FALSE(fs::exists(temp.path() / "escape.json"));
}

TEST_F(PlatformRunStoreTest, LoadKeepsOneIdentityInCreationOrderAndOnlyJsonFiles) {
    // Saved out of order on purpose: 300 before 100, so the expected EARLY, LATE can come only
    // from sorting by `created`. The next two runs each differ from the wanted identity in one
    // half, which shows that subject and issuer must both match.
    store.save(run("LATE", 300));
    store.save(run("EARLY", 100));
    store.save(run("OTHER-SUBJECT", 50, "someone else"));
    store.save(run("OTHER-ISSUER", 60, "sub", "elsewhere"));
    writeText(folder / "notes.txt", "hello");
    fs::create_directory(folder / "sub");
    // A valid run of the wanted identity under an upper-case ending. Were ".JSON" accepted, the
    // load below would return three runs instead of two.
    fs::copy_file(folder / "EARLY.json", folder / "CAPS.JSON");

    const auto runs = store.load("sub", "iss");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].key, "EARLY");
    EXPECT_EQ(runs[1].key, "LATE");
    EXPECT_EQ(store.load("someone else", "iss").size(), 1u);
}

TEST_F(PlatformRunStoreTest, AnUndecodableFileIsSetAsideAndTheRestStillLoad) {
    store.save(run("GOOD", 1));
    // Text that breaks off mid-value, so no identity can be read from it; such a file is still set
    // aside.
    writeText(folder / "CORRUPT.json", "{\"key\": ");
    nlohmann::json missingKey = run("NO-CURSOR", 2);
    // Well-formed JSON of the wanted identity that fails only in decoding, because a required key
    // is absent.
    missingKey.erase("cursor");
    writeText(folder / "NO-CURSOR.json", missingKey.dump());
    // A broken file that names another identity is left alone.
    nlohmann::json foreign = run("FOREIGN", 3, "someone else");
    foreign.erase("terminal");
    writeText(folder / "FOREIGN.json", foreign.dump());

    // The capture has to exist before load(), which is what logs the unreadable file.
    ScopedLogCapture logs;
    const auto runs = store.load("sub", "iss");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].key, "GOOD");
    EXPECT_TRUE(fs::exists(folder / "CORRUPT.json.unreadable"));
    EXPECT_TRUE(fs::exists(folder / "NO-CURSOR.json.unreadable"));
    EXPECT_FALSE(fs::exists(folder / "CORRUPT.json"));
    EXPECT_TRUE(fs::exists(folder / "FOREIGN.json"));
    EXPECT_TRUE(logs->containsText("CORRUPT.json is unreadable"));
    // A second load gives the same answer with the set-aside files still in the folder.
    EXPECT_EQ(store.load("sub", "iss").size(), 1u);
}

// ---- the store: the folder's work through offload, in call order ----

// Holds posted work until the test runs it, in any order it likes.
class HeldExecutor final : public Executor {
public:
    void post(std::function<void()> fn) override { held.push_back(std::move(fn)); }
    bool isCurrent() const override { return false; }
    // Runs the held work, last posted first (as the blocking executor would: blocking allowed).
    void runNewestFirst() {
        AllowBlocking blockingWork;
        // The list is moved out first, so work posted by a running function lands in `held` for
        // the next call and does not disturb this iteration.
        auto work = std::move(held);
        held.clear();
        for (auto it = work.rbegin(); it != work.rend(); ++it) (*it)();
    }
    std::vector<std::function<void()>> held;
};

class PlatformRunStoreOrderTest : public ::testing::Test {
protected:
    // Drains the loop while the executor, the directory and the store still exist, since members
    // are destroyed only after this body.
    ~PlatformRunStoreOrderTest() override { loop.runUntilIdle(); }

    // Starts a store call on the loop and lets it hand its file work to `files`.
    TaskHandle<void> start(Task<void> call) {
        // Idling the loop after each spawn makes the order of the start() calls the order in which
        // file work is posted.
        TaskHandle<void> handle = spawn(loop, std::move(call));
        loop.runUntilIdle();
        return handle;
    }
    // Runs the held file work newest first, then lets the callers finish.
    void finishNewestFirst() {
        files.runNewestFirst();
        loop.runUntilIdle();
    }
    std::vector<PlatformRun> onDisk(const std::string& subject = "sub") {
        AllowBlocking checking;  // the test's own look at the disk
        // Goes straight to the folder and past `files`, so looking at the disk adds no held work.
        return store.folder().load(subject, "iss");
    }

    ManualClock clock;
    RunLoop loop{clock};
    HeldExecutor files;
    TemporaryDirectory temp;
    PlatformRunStore store{temp.path() / "PendingOperations", &files};
};

TEST_F(PlatformRunStoreOrderTest, AnEarlierWriteNeverLandsAfterALaterOne) {
    PlatformRun first = run("RUN-1", 10);
    PlatformRun second = first;
    second.cursor = 2;
    second.text = "later";

    // Save then save: the later state stays, though the earlier file work runs last.
    auto a = start(store.save(first));
    auto b = start(store.save(second));
    // Both saves have posted their work without waiting for each other, which is what lets the
    // test reverse them.
    ASSERT_EQ(files.held.size(), 2u);
    finishNewestFirst();
    ASSERT_TRUE(a.isDone() && b.isDone());
    // The overtaken save also ends without an error, though its state is not the one on disk.
    EXPECT_NO_THROW(a.wait());
    EXPECT_NO_THROW(b.wait());
    EXPECT_EQ(onDisk(), std::vector{second});

    // Save then remove: the file stays gone.
    start(store.save(first));
    // Run in reverse, the save's turn comes after the remove's; a plain write at that point would
    // bring RUN-1.json back.
    start(store.remove(first));
    finishNewestFirst();
    EXPECT_TRUE(onDisk().empty());

    // Save of a new run, then removeAll of its identity: nothing of the identity stays; another identity's
    // file, and a save called after the removeAll, do.
    {
        AllowBlocking preparing;
        store.folder().save(run("FOREIGN", 1, "someone else"));
    }
    start(store.save(run("RUN-2", 20)));
    start(store.removeAll("sub", "iss"));
    finishNewestFirst();
    EXPECT_TRUE(onDisk().empty());
    EXPECT_EQ(onDisk("someone else").size(), 1u);
    // The removal covers only earlier calls: a save made afterwards for the same identity is
    // written.
    start(store.save(run("RUN-3", 30)));
    finishNewestFirst();
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk()[0].key, "RUN-3");
}

TEST_F(PlatformRunStoreOrderTest, AWriteIsCarriedOutWhenItsCallerIsCancelled) {
    auto handle = start(store.save(run("RUN-1", 10)));
    // Cancelled while the write is still held, so the file found at the end shows that cancelling
    // does not withdraw it.
    handle.cancel();
    loop.runUntilIdle();
    EXPECT_FALSE(handle.isDone());  // still waiting for its file work
    finishNewestFirst();
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(onDisk().size(), 1u);
}

TEST_F(PlatformRunStoreOrderTest, FailuresReachTheCaller) {
    auto handle = start(store.save(run("../escape", 1)));
    finishNewestFirst();
    ASSERT_TRUE(handle.isDone());
    // The refused key shows up as the task's own exception, rethrown by wait(), and not in start()
    // or in the executor's run.
    EXPECT_THROW(handle.wait(), FileError);
}

TEST(PlatformRunStoreOffloadTest, FileWorkThroughTheDefaultExecutor) {
    TemporaryDirectory temp;
    // No executor is passed, so this covers the store's default one, with each call finished
    // before the next begins.
    PlatformRunStore store{temp.path()};
    RunLoop loop;
    runTask(loop, store.save(run("RUN-1", 10)));
    EXPECT_EQ(runTask(loop, store.load("sub", "iss")).size(), 1u);
    runTask(loop, store.removeAll("sub", "iss"));
    EXPECT_TRUE(runTask(loop, store.load("sub", "iss")).empty());
}

}  // namespace
}  // namespace orvan

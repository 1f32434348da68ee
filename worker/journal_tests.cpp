#include "worker/journal.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "tests/support/worker/temp_folder.h"
#include "worker/errors.h"

namespace orvan::worker {
namespace {

using orvan::testing::TempFolder;

// 32 bytes is the length the journal takes; the first test shows 31 being refused. Different fills
// give different keys.
Bytes key_of(std::uint8_t fill) { return Bytes(32, fill); }

Value obj(const std::string& json) { return Value::parse(json); }

class JournalTest : public ::testing::Test {
protected:
    // The folder j does not exist at the start: opening a journal creates it. A test that puts a
    // file there first has to make the folder itself.
    std::string path() const { return temp / "j/journal.db"; }
    // Journals of different accounts made here share one file and one key, so what keeps them
    // apart in a test is the account alone. The clock is read through the fixture on each call, so
    // moving it also affects journals that are already open. Journal cannot be copied; the
    // returned object is built directly in the caller's variable.
    Journal make(const std::string& account = "acct", std::uint64_t budget = kDefaultJournalBudget) {
        return Journal(path(), key_of(7), account, budget, [this] { return clock; });
    }
    // Runs f and turns a refusal into text that can be compared. A JournalConflict gives its bare
    // message, another JournalError gets the prefix "error: ", and "none" means nothing was
    // thrown, so an expected string fixes both the class and the message. Exceptions of other
    // types pass through and fail the test.
    template <class F>
    std::string refusal(F&& f) {
        try {
            f();
        } catch (const JournalConflict& c) {
            return c.what();
        } catch (const JournalError& e) {
            return std::string("error: ") + e.what();
        }
        return "none";
    }
    TempFolder temp;
    double clock = 1000;
};

TEST_F(JournalTest, OpensWithPrivatePermissionsAndRefusesBadKeysAndLinks) {
    // The key length is checked before anything touches the disk: the folder must still be missing
    // after the refusal.
    EXPECT_THROW(Journal(path(), Bytes(31, 1), "acct"), JournalError);
    EXPECT_FALSE(std::filesystem::exists(temp / "j"));
    { auto j = make(); }
    struct stat st;
    ASSERT_EQ(::stat((temp / "j").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(path().c_str(), 0644);
    { auto j = make(); }
    // The file was loosened to 0644 by hand and then reopened, so this shows that opening an
    // existing journal tightens its mode again, not just that creation sets it.
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
    sqlite3_finalize(stmt);
    sqlite3_close(db);

    // The link points at a valid journal with the right key and account, so the link itself is the
    // one reason left to refuse it.
    std::filesystem::create_symlink(path(), temp / "link.db");
    EXPECT_EQ(refusal([&] { Journal(temp / "link.db", key_of(7), "acct"); }),
              "error: Journal cannot be a symbolic link.");
}

// SQLite's own lock wait (5 s per try here) sleeps through its VFS: this one counts the sleeps and returns at
// once, so a test sees every try of a locked database without waiting for it. Registered as the default VFS
// for its lifetime.
class InstantSleepVfs {
public:
    // Works on a copy of the default VFS, so file access and locking stay the real ones and just
    // the sleep differs. SQLite's timeout handler adds up the waits it asked for instead of
    // reading a clock, so the full wait is used up at once. The object has to outlive the
    // connections opened through it, hence its place ahead of them in the test.
    InstantSleepVfs() {
        vfs_ = *sqlite3_vfs_find(nullptr);
        vfs_.zName = "orvan-instant-sleep";
        // Returning the requested time reports the sleep as done in full.
        vfs_.xSleep = [](sqlite3_vfs*, int microseconds) { return microseconds; };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~InstantSleepVfs() { sqlite3_vfs_unregister(&vfs_); }

private:
    sqlite3_vfs vfs_;
};

// Another connection that holds the database's exclusive lock until it lets go.
class LockHolder {
public:
    // Results are not checked here; a test asks holding() before it relies on the lock. The insert
    // gives the transaction something to commit.
    explicit LockHolder(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS held (x); BEGIN EXCLUSIVE; INSERT INTO held VALUES (1)", nullptr,
                     nullptr, nullptr);
    }
    // Closing with the transaction still open rolls it back, which also drops the lock.
    ~LockHolder() { sqlite3_close(db_); }
    // Autocommit is off exactly while a transaction is open, so zero means that BEGIN EXCLUSIVE
    // succeeded.
    bool holding() const { return sqlite3_get_autocommit(db_) == 0; }
    void release() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

// Three cases: a lock released in time, a lock that is never released, and a file that is no
// database. The pause callback replaces the real sleep and counts the tries, since there is one
// pause between two tries.
TEST_F(JournalTest, SwitchingALockedDatabaseToWriteAheadLoggingIsTriedFiftyTimes) {
    std::filesystem::create_directories(temp / "j");
    InstantSleepVfs instant;
    {
        LockHolder other(path());
        ASSERT_TRUE(other.holding());
        std::vector<double> pauses;
        auto pause = [&](double seconds) {
            pauses.push_back(seconds);
            // Tries one to three fail and each is followed by a pause. Releasing during the third
            // pause lets the fourth try succeed, so exactly three pauses of 0.1 s are recorded.
            if (pauses.size() == 3) other.release();
        };
        Journal j(
            path(), key_of(7), "acct", kDefaultJournalBudget, [this] { return clock; }, pause);
        EXPECT_EQ(pauses, std::vector<double>(3, 0.1));
        j.accept("w:1", obj("{}"));
        EXPECT_EQ(j.get("w:1").state, "prepared");
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // The logging mode is stored in the database file, so a separate connection can confirm
        // the switch after the journal has closed.
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // Starts again from an empty folder: the old file is already in write-ahead mode and would
    // need no switch.
    std::filesystem::remove_all(temp / "j");
    std::filesystem::create_directories(temp / "j");
    LockHolder other(path());
    ASSERT_TRUE(other.holding());
    int pauses = 0;
    EXPECT_THROW(
        Journal(
            path(), key_of(7), "acct", kDefaultJournalBudget, [this] { return clock; }, [&](double) { ++pauses; }),
        JournalError);
    EXPECT_EQ(pauses, 49);  // the 50th failure is raised
    other.release();

    // Any other failure is raised at once.
    std::filesystem::remove_all(temp / "j");
    std::filesystem::create_directories(temp / "j");
    // 4096 bytes of x do not start with SQLite's file header, so the error is not a lock error and
    // waiting could not help.
    std::ofstream(path()) << std::string(4096, 'x');
    pauses = 0;
    EXPECT_THROW(
        Journal(
            path(), key_of(7), "acct", kDefaultJournalBudget, [this] { return clock; }, [&](double) { ++pauses; }),
        JournalError);
    EXPECT_EQ(pauses, 0);
}

TEST_F(JournalTest, FoldersMadeOnTheWayArePrivateUnderAnyUmask) {
    // With umask 0 nothing is masked away, so a folder made with the usual 0777 would show up as
    // such. The umask belongs to the whole process and is put back before the checks.
    const mode_t old = ::umask(0);
    { Journal journal(temp / "a/b/j/journal.db", key_of(7), "acct"); }
    ::umask(old);
    for (const char* folder : {"a", "a/b", "a/b/j"}) {
        struct stat st;
        ASSERT_EQ(::stat((temp / folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(JournalTest, SealedPayloadsOpenOnlyUnderTheirOwnRowAccountAndKey) {
    auto j = make();
    Bytes sealed = j.seal("job:1:1", obj(R"({"a":"é"})"));
    // The text is 9 characters but 10 bytes, as é takes two in UTF-8. Sealing adds 28 bytes, 38 in
    // all.
    EXPECT_EQ(sealed.size(), 12 + std::string(R"({"a":"é"})").size() + 16);
    EXPECT_NE(sealed, j.seal("job:1:1", obj(R"({"a":"é"})")));  // fresh nonce
    EXPECT_EQ(j.open("job:1:1", sealed), obj(R"({"a":"é"})"));
    EXPECT_THROW(j.open("job:1:2", sealed), JournalError);
    // Each of the next two journals differs from the first in one thing, the account here and the
    // key below, so each failure has a single cause.
    Journal other(temp / "k/other.db", key_of(7), "other");
    EXPECT_THROW(other.open("job:1:1", sealed), JournalError);
    Journal wrong_key(temp / "k/wrong.db", key_of(8), "acct");
    EXPECT_THROW(wrong_key.open("job:1:1", sealed), JournalError);
    Bytes tampered = sealed;
    // Flipping a single bit must make the whole value fail to open, not yield altered text.
    tampered[14] ^= 1;
    EXPECT_THROW(j.open("job:1:1", tampered), JournalError);
}

// A step's payload is sealed for its account, its run and its number: moved to another step or another
// account's run of the same id, it no longer opens.
TEST_F(JournalTest, AStepPayloadOpensOnlyAsItsOwnStepOfItsOwnAccount) {
    {
        // Step 0 is answered before step 1 is reserved, because a new step is refused while the
        // previous one is open. The other account gets work with the same id, so that the third
        // case below finds a run to attach the copied steps to.
        auto j = make();
        j.accept("w:1", obj("{}"));
        j.reserve_step("w:1", 0, obj(R"({"request_hash":"h0"})"));
        j.response("w:1", 0, obj("{}"));
        j.reserve_step("w:1", 1, obj(R"({"request_hash":"h1"})"));
        auto other = make("other");
        other.accept("w:1", obj("{}"));
    }
    // Each change leaves the sealed bytes intact and alters just where they sit: under another
    // number in the first two cases, under another account in the third. The account is the one
    // whose journal then reads the steps.
    const struct {
        const char* change;
        const char* account;
    } cases[] = {
        {"UPDATE steps SET payload = (SELECT payload FROM steps WHERE number = 1) WHERE number = 0", "acct"},
        {"UPDATE steps SET number = 5 - number", "acct"},  // 0 and 1 become 5 and 4
        {"INSERT INTO steps SELECT 'other', work_id, number, state, payload FROM steps WHERE account = 'acct'",
         "other"},
    };
    const std::string pristine = path() + ".pristine";
    // Both journals are closed by now, so the main file holds everything and can be copied without
    // its log.
    std::filesystem::copy_file(path(), pristine);
    for (const auto& c : cases) {
        // Every case starts from the untouched copy, so one change cannot hide behind an earlier
        // one.
        std::filesystem::copy_file(pristine, path(), std::filesystem::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.change, nullptr, nullptr, nullptr), SQLITE_OK) << c.change;
        sqlite3_close(db);
        auto j = make(c.account);
        EXPECT_EQ(refusal([&] { j.saved_steps("w:1"); }), "error: A journal payload failed authentication.")
            << c.change;
    }
    std::filesystem::copy_file(pristine, path(), std::filesystem::copy_options::overwrite_existing);
    // The control: with the untouched file back in place the same read succeeds, so the refusals
    // above came from the changes.
    EXPECT_EQ(make().saved_steps("w:1")["1"]["request"]["request_hash"], "h1");
}

TEST_F(JournalTest, RefusesCredentialsAtAnyDepth) {
    auto j = make();
    // The names are found inside nested objects and arrays, whatever the value is: a string, a
    // number, null or an empty object.
    for (const char* value : {R"({"access_token":"x"})", R"({"a":[1,{"b":{"refresh_token":1}}]})",
                              R"([{"authorization":null}])", R"({"x":{"credential":{}}})"}) {
        EXPECT_EQ(refusal([&] { j.accept("w:1", obj(value)); }),
                  "error: Credentials cannot be persisted in the journal.")
            << value;
    }
    // Neither a longer name such as "tokens" nor a forbidden name used as a value is refused. The
    // call also shows that the refused ones stored nothing, since reusing w:1 with another payload
    // would be a conflict.
    EXPECT_NO_THROW(j.accept("w:1", obj(R"({"tokens":"access_token"})")));
}

TEST_F(JournalTest, WorkAndStepsFollowTheirStateRules) {
    auto j = make();
    j.accept("w:1", obj(R"({"work":{"a":1},"resume_steps":{}})"));
    j.accept("w:1", obj(R"({"resume_steps":{},"work":{"a":1}})"));  // same value, other member order
    EXPECT_EQ(j.get("w:1").state, "prepared");
    EXPECT_EQ(refusal([&] { j.accept("w:1", obj(R"({"work":{"a":2}})")); }),
              "Work ID was reused with different inputs.");

    // Step 1 needs an answered step 0. Here there is none yet; after the reservation below there
    // is one, but it is still open, and the refusal is the same.
    EXPECT_EQ(refusal([&] { j.reserve_step("w:1", 1, obj(R"({"request_hash":"h"})")); }),
              "Resolve the previous dispatch before continuing.");
    j.reserve_step("w:1", 0, obj(R"({"request_hash":"h0"})"));
    EXPECT_EQ(j.get("w:1").state, "running");
    EXPECT_EQ(refusal([&] { j.reserve_step("w:1", 1, obj(R"({"request_hash":"h"})")); }),
              "Resolve the previous dispatch before continuing.");
    // Work cannot be completed while a step has no response, because nobody knows how that
    // dispatch ended.
    EXPECT_EQ(refusal([&] { j.complete("w:1", obj(R"({"text":"x"})")); }), "A dispatch has an unknown outcome.");
    EXPECT_EQ(refusal([&] { j.operation("w:1", 3, "op"); }), "Missing dispatch intent");
    j.operation("w:1", 0, "op-0");
    j.response("w:1", 0, obj(R"({"text":"x"})"));
    // A response closes its step, so a second one for the same number finds no active dispatch and
    // cannot overwrite the first.
    EXPECT_EQ(refusal([&] { j.response("w:1", 0, obj("{}")); }), "Response does not match an active dispatch.");
    auto steps = j.saved_steps("w:1");
    EXPECT_EQ(steps["0"],
              obj(R"({"request":{"request_hash":"h0"},"platform_operation_id":"op-0","response":{"text":"x"}})"));

    // Steps 1 to 19 together with step 0 make the 20 that kMaxSteps allows. Number 20 is then
    // refused although step 19 has been answered.
    for (int n = 1; n < kMaxSteps; ++n) {
        j.reserve_step("w:1", n, obj(R"({"request_hash":"h"})"));
        j.response("w:1", n, obj("{}"));
    }
    EXPECT_EQ(refusal([&] { j.reserve_step("w:1", 20, obj(R"({"request_hash":"h"})")); }),
              "Resolve the previous dispatch before continuing.");
    j.complete("w:1", obj(R"({"text":"done"})"));
    EXPECT_EQ(j.get("w:1").state, "sync_pending");
    EXPECT_EQ(j.get("w:1").payload["result"], obj(R"({"text":"done"})"));
    // Step 20 was refused above for its number; now the message is about the state, so the state
    // is checked first.
    EXPECT_EQ(refusal([&] { j.reserve_step("w:1", 20, obj("{}")); }), "Work cannot dispatch in this state.");
    EXPECT_EQ(refusal([&] { j.complete("w:1", obj("{}")); }), "Work already completed or needs attention.");
    // Acknowledging twice is allowed, so a repeated acknowledgement does no harm. Work that has no
    // result, like w:3 below, is still refused.
    j.acknowledge("w:1");
    j.acknowledge("w:1");
    EXPECT_EQ(j.get("w:1").state, "completed");

    j.accept("w:2", obj("{}"));
    j.complete("w:2", obj("{}"));  // no steps at all
    j.accept("w:3", obj("{}"));
    EXPECT_EQ(refusal([&] { j.acknowledge("w:3"); }), "No completed result is awaiting acknowledgement.");
}

TEST_F(JournalTest, InheritedStepsMergeAndMustKeepTheirRequest) {
    auto j = make();
    // The payload brings two steps from an earlier run. They count as saved steps even before this
    // run reserves them, as step 1 shows below.
    j.accept("w:2", obj(R"({"resume_steps":{"0":{"request":{"request_hash":"h0"},"platform_operation_id":"op"},
                                         "1":{"request":{"request_hash":"h1"}}}})"));
    j.reserve_step("w:2", 0, obj(R"({"request_hash":"h0"})"));
    auto steps = j.saved_steps("w:2");
    // The step reserved here has no operation id of its own, so the inherited one shows through in
    // the merged step.
    EXPECT_EQ(steps["0"]["platform_operation_id"], "op");
    EXPECT_EQ(steps["1"]["request"]["request_hash"], "h1");
    j.response("w:2", 0, obj("{}"));
    // Reserving a step with a different request hash goes through. The mismatch with the inherited
    // "h1" is found when the saved steps are read and merged.
    j.reserve_step("w:2", 1, obj(R"({"request_hash":"other"})"));
    EXPECT_EQ(refusal([&] { j.saved_steps("w:2"); }), "Saved request differs from its inherited operation.");
}

TEST_F(JournalTest, RecoverMarksOnlyRunningWorkWithAnOpenDispatch) {
    auto j = make();
    j.accept("a:1", obj("{}"));
    j.reserve_step("a:1", 0, obj("{}"));
    j.accept("b:1", obj("{}"));
    j.reserve_step("b:1", 0, obj("{}"));
    j.response("b:1", 0, obj("{}"));
    // Limited to b:1, whose one step is answered, so nothing is marked: a:1 has an open step but
    // is outside the limit. The returned list still covers both pieces of work.
    auto listed = j.recover(std::string("b:1"));
    EXPECT_EQ(j.get("a:1").state, "running");
    EXPECT_EQ(j.get("b:1").state, "running");
    j.recover();
    // Without an id the open step of a:1 is found, and its outcome cannot be known after a stop.
    EXPECT_EQ(j.get("a:1").state, "needs_attention");
    EXPECT_EQ(listed.size(), 2u);
}

TEST_F(JournalTest, DeliveryBacksOffAndConflictsLeaveTheOutbox) {
    auto j = make();
    // Accepted out of order and at the same clock time, so w:1 coming first below shows that the
    // outbox does not simply follow the order of arrival.
    for (const char* id : {"w:3", "w:1", "w:2"}) {
        j.accept(id, obj("{}"));
        j.complete(id, obj(R"({"text":"t"})"));
    }
    auto due = j.outbox();
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].id, "w:1");
    EXPECT_EQ(due[0].payload["result"]["text"], "t");
    EXPECT_EQ(j.outbox(8, {"w:1", "w:3"}).size(), 1u);
    // A limit of 8 and two excluded ids are accepted above; a limit of 9 or five excluded ids is
    // refused, not cut down.
    EXPECT_THROW(j.outbox(9), JournalError);
    EXPECT_THROW(j.outbox(8, {"a", "b", "c", "d", "e"}), JournalError);

    // The wait doubles with each deferral: after five it is 2^5 = 32 s. At 31.9 s w:1 is still
    // held back and w:2 leads; at 32 s w:1 is first again.
    for (int i = 0; i < 5; ++i) j.defer_delivery("w:1");
    clock += 31.9;
    EXPECT_EQ(j.outbox(1)[0].id, "w:2");
    clock += 0.1;
    EXPECT_EQ(j.outbox(1)[0].id, "w:1");
    // Ten deferrals would double to 1024 s, but the wait is capped at 300 s: not due after 299,
    // due after 300.
    for (int i = 0; i < 5; ++i) j.defer_delivery("w:1");
    clock += 299;
    EXPECT_EQ(j.outbox(1)[0].id, "w:2");
    clock += 1;
    EXPECT_EQ(j.outbox(1)[0].id, "w:1");

    // A conflict takes the result out of the outbox for good, however far the clock moves. It
    // still counts as pending, so the status below shows 3 pending, 1 of them a conflict.
    j.defer_delivery("w:2", true);
    clock += 10'000;
    for (const auto& d : j.outbox()) EXPECT_NE(d.id, "w:2");
    auto status = j.delivery_status();
    EXPECT_EQ(status.pending, 3);
    EXPECT_EQ(status.conflicts, 1);
}

// The numbers, leaving out some overhead per row: two accounts with 4000 bytes each use 8000 of
// 11,000. A third snapshot of 4000 would reach 12,000 and is refused. Replacing 4000 by 5000 adds
// 1000 and fits at 9000, though counting the new payload in full would give 13,000. Another 2000
// bytes of work then passes the limit because of the overhead.
TEST_F(JournalTest, BudgetCountsEveryAccountAndOnlyTheGrowthOfAReplacedSnapshot) {
    Snapshot big{"src", "d", {{"a.txt", {std::string(4000, 'x'), "s"}}}};
    Snapshot bigger{"src", "d", {{"a.txt", {std::string(5000, 'x'), "s"}}}};
    {
        auto other = make("other", 11'000);
        other.store_snapshot(big);
    }
    auto j = make("acct", 11'000);
    j.store_snapshot(big);
    EXPECT_EQ(refusal([&] { j.store_snapshot(Snapshot{"src2", "d", big.files}); }), "LOCAL_STORAGE_LIMIT");
    EXPECT_NO_THROW(j.store_snapshot(bigger));
    EXPECT_EQ(j.snapshot("src"), bigger);
    EXPECT_EQ(refusal([&] { j.accept("w:1", obj(R"({"x":")" + std::string(2000, 'y') + "\"}")); }),
              "LOCAL_STORAGE_LIMIT");
}

TEST_F(JournalTest, DamagedJournalsAreRefused) {
    {
        auto j = make();
        j.store_snapshot(Snapshot{"src", "d", {{"a.txt", {"hello", "s"}}}});
        j.accept("w:1", obj(R"({"k":1})"));
    }
    {
        // Opening with the wrong key succeeds; the mistake shows when a payload is read.
        Journal wrong_key(path(), key_of(9), "acct");
        EXPECT_THROW(wrong_key.snapshot("src"), JournalError);
        EXPECT_THROW(wrong_key.get("w:1"), JournalError);
        Journal other_account(path(), key_of(7), "other");
        EXPECT_THROW(other_account.snapshot("src"), JournalError);
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        // Key and account are right here, and the bytes are a valid sealed payload, but one sealed
        // for a snapshot and not for this work.
        ASSERT_EQ(
            sqlite3_exec(db, "UPDATE work SET payload = (SELECT payload FROM snapshots)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
        auto j = make();
        EXPECT_THROW(j.get("w:1"), JournalError);  // a payload moved to another row does not open
    }
    // Without the log files SQLite has no second source for the pages cut off below. Removing a
    // file that is already gone is not an error.
    std::filesystem::remove(path() + "-wal");
    std::filesystem::remove(path() + "-shm");
    // SQLite's file header is exactly 100 bytes, so the file still looks like a database but its
    // first page is incomplete.
    std::filesystem::resize_file(path(), 100);
    EXPECT_THROW(make(), JournalError);
}

// The sealed payload as the snapshots table holds it.
Bytes stored_payload(const std::string& path, const std::string& source_id) {
    sqlite3* db = nullptr;
    Bytes out;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT payload FROM snapshots WHERE source_id = ?", -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, source_id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0));
            // Copied out at once: the blob's memory belongs to the statement and is gone after
            // finalize. With no matching row the result stays empty.
            out.assign(data, data + sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    // Called even when the open failed, since SQLite usually hands back a handle then too; closing
    // a null one does nothing.
    sqlite3_close(db);
    return out;
}

// Gives 0 when the file cannot be opened or read, which no real page size equals.
std::int64_t page_size_of(const std::string& path) {
    sqlite3* db = nullptr;
    std::int64_t size = 0;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW) size = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return size;
}

TEST_F(JournalTest, LargeSnapshotsAreSealedInPiecesIntoTheRowAndReadBack) {
    // Texts of a few pieces' worth, with escapes and multi-byte characters wherever the pieces happen to end.
    std::string unit = "line \"q\" \\ caf\u00e9 \x01\t\u65e5\n";
    // The unit of the second text is one byte longer, so its escapes and multi-byte characters
    // fall at other offsets than in the first.
    std::string first, second;
    while (first.size() < 1'500'000) first += unit;
    while (second.size() < 900'000) second += unit + "x";
    Snapshot s{"src", "digest", {{"a/\"odd\".txt", {first, "s1"}}, {"b.txt", {"", "s2"}}, {"c.txt", {second, "s3"}}}};
    auto j = make();
    j.store_snapshot(s);
    EXPECT_EQ(j.snapshot("src"), s);
    // The row holds the form seal_snapshot makes, so journals written either way read alike.
    Bytes raw = stored_payload(path(), "src");
    // Sizes are compared, not bytes, because each sealing uses a fresh nonce. The next check opens
    // the stored bytes to prove that the content matches.
    EXPECT_EQ(raw.size(), j.seal_snapshot(s).size());
    EXPECT_EQ(j.open_snapshot("src", raw), s);
    // Replaces over 2 MB with a few bytes under the same id: nothing of the longer payload may be
    // left behind the new one.
    Snapshot smaller{"src", "d2", {{"a.txt", {"short", "s4"}}}};
    j.store_snapshot(smaller);
    EXPECT_EQ(j.snapshot("src"), smaller);
    Snapshot empty{"none", "d3", {}};
    j.store_snapshot(empty);
    EXPECT_EQ(j.snapshot("none"), empty);
}

TEST_F(JournalTest, NewJournalsUseLargePagesAndOlderOnesKeepTheirs) {
    { auto j = make(); }
    EXPECT_EQ(page_size_of(path()), 65536);
    // A journal file made with SQLite's default pages opens as it is and stores snapshots across many pages.
    std::filesystem::path older = temp / "older/journal.db";
    std::filesystem::create_directories(older.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(older.c_str(), &db), SQLITE_OK);
    // The page size has to be set before the first write; once the database exists in write-ahead
    // mode it stays fixed.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=WAL; CREATE TABLE t (x)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // 100,000 bytes over pages of 4096 need at least 25 pages, so the payload cannot fit in one.
    Snapshot s{"src", "d", {{"a.txt", {std::string(100'000, 'a'), "s"}}}};
    {
        Journal j(older.string(), key_of(7), "acct");
        j.store_snapshot(s);
        EXPECT_EQ(j.snapshot("src"), s);
    }
    EXPECT_EQ(page_size_of(older.string()), 4096);
}

TEST_F(JournalTest, ASnapshotNotStoredWholeLeavesTheOneBefore) {
    // The hook is static and shared by all journals in the process. Clearing it in a destructor
    // keeps a test that ends early from breaking the ones after it.
    struct Hook {
        ~Hook() { Journal::set_statement_hook({}); }
    } reset;
    Snapshot before{"src", "d1", {{"a.txt", {"kept", "s1"}}}};
    auto j = make();
    j.store_snapshot(before);
    // Too large: refused before anything is written.
    Snapshot huge{"src", "d2", {{"a.txt", {std::string(kMaxSealedValue, 'x'), "s2"}}}};
    // The file text alone is exactly kMaxSealedValue bytes, so the JSON around it pushes the
    // payload over the limit.
    EXPECT_EQ(refusal([&] { j.store_snapshot(huge); }), "error: Journal entry exceeds its size budget.");
    EXPECT_EQ(j.snapshot("src"), before);
    // Stopped between the row and its payload: the transaction never commits a row without its payload.
    Journal::set_statement_hook([](const char* label) {
        // The exception leaves store_snapshot while its transaction is open. Reading the first
        // snapshot back through the same journal shows that the change was rolled back and that
        // the connection still works.
        if (std::string_view(label) == "store_snapshot.payload") throw std::runtime_error("stopped");
    });
    EXPECT_THROW(j.store_snapshot(Snapshot{"src", "d3", {{"b.txt", {"new", "s3"}}}}), std::runtime_error);
    Journal::set_statement_hook({});
    EXPECT_EQ(j.snapshot("src"), before);
}

TEST_F(JournalTest, EraseAccountRemovesOnlyThatAccount) {
    {
        // The other account uses the same work id, so an erase that matched on the id alone would
        // remove its row too.
        auto other = make("other");
        other.accept("w:1", obj("{}"));
    }
    auto j = make();
    j.accept("w:1", obj("{}"));
    j.reserve_step("w:1", 0, obj("{}"));
    j.store_snapshot(Snapshot{"src", "d", {}});
    j.erase_account();
    EXPECT_THROW(j.get("w:1"), JournalError);
    EXPECT_THROW(j.snapshot("src"), JournalError);
    EXPECT_NO_THROW(make("other").get("w:1"));
}

}  // namespace
}  // namespace orvan::worker

namespace orvan::worker {
namespace {

TEST(SnapshotPayload, FastFormMatchesTheCompactJsonAndReadsBack) {
    // Covers the short escapes, control characters with no short form, DEL and characters of two
    // and four bytes, in the digest and path as well as the text.
    Snapshot s{
        "src", "dig\"est", {{"a/é.txt", {std::string("q\"\\\b\f\n\r\t\x01\x1f\x7f é😀 "), "s1"}}, {"b", {"", "s2"}}}};
    Value payload = Value::object();
    payload["digest"] = s.digest;
    payload["files"] = Value::array();
    for (const auto& [path, file] : s.files) payload["files"].push_back(Value::array({path, file.text, file.sha256}));
    // The general JSON writer is the reference: both forms must agree byte for byte, so a payload
    // written by either reads the same.
    EXPECT_EQ(snapshot_payload_text(s), compact_utf8(payload));
    EXPECT_EQ(read_snapshot_payload(snapshot_payload_text(s), "src"), s);
    EXPECT_EQ(read_snapshot_payload(R"({"digest":"d","files":[]})", "src"), (Snapshot{"src", "d", {}}));
    // Escapes the compact writer never makes still read the same.
    auto escaped = read_snapshot_payload(R"({"digest":"\u0064","files":[["\/p","\uD83D\uDE00","s"]]})", "src");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->digest, "d");
    EXPECT_EQ(escaped->files[0].first, "/p");
    EXPECT_EQ(escaped->files[0].second.text, "😀");
    // In order: members swapped, a file without its third string, half a surrogate pair, a byte
    // that is not UTF-8 in the digest and then in a path, and a space after the closing brace. The
    // first and last are valid JSON, but the reader takes just the one compact shape.
    for (const char* other : {R"({"files":[],"digest":"d"})", R"({"digest":"d","files":[["p","t"]]})",
                              R"({"digest":"\ud800","files":[]})", "{\"digest\":\"\xff\",\"files\":[]}",
                              "{\"digest\":\"d\",\"files\":[[\"\xff\",\"t\",\"s\"]]}", R"({"digest":"d","files":[]} )"})
        EXPECT_EQ(read_snapshot_payload(other, "src"), std::nullopt) << other;
}

}  // namespace
}  // namespace orvan::worker

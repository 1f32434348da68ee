/*
 * Checks that an assistant journal keeps one recording's local state in a sealed file, and what it
 * does when that file is missing, older, foreign or damaged. The fixture gives each test a store,
 * an identity and a random recording, and its load and save run the journal's tasks to their end,
 * so the tests read as plain steps. A test builds states with chosen revisions, saves them and
 * then compares what comes back, or looks at the files themselves. The order of saves matters,
 * because a state replaces the stored one by having a higher revision.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "base/Json.h"
#include "recordings/assistant/AssistantJournal.h"
#include "recordings/store/testdata/StoreTestFixture.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using testing::runTask;

class AssistantJournalTest : public testing::StoreTest {
protected:
    AssistantJournal journal{store};
    UUID recording = UUID::random();

    AssistantLocalState state(std::int64_t revision) {
        AssistantLocalState s = AssistantLocalState::fresh(identity, recording);
        s.revision = revision;
        return s;
    }
    fs::path file(std::string_view suffix = ".sealed") const {
        return store->root() / "assistant" / (recording.uppercase() + std::string(suffix));
    }
    AssistantLocalState load() { return runTask(journal.load(recording)); }
    void save(const AssistantLocalState& s) { runTask(journal.save(s)); }
};

TEST_F(AssistantJournalTest, ARecordingWithoutAFileReadsFreshAndRevisionZeroWritesNothing) {
    const AssistantLocalState first = load();
    EXPECT_EQ(first.revision, 0);
    EXPECT_TRUE(first.drafts.empty());
    EXPECT_FALSE(first.operation);
    EXPECT_FALSE(first.deleted);
    EXPECT_EQ(first.identity, identity);
    // Each read without a file makes its own createID, so a caller that needs a stable one has to
    // save the state first.
    EXPECT_NE(load().createID, first.createID);
    // Revision 0 is not higher than the 0 that a missing file reads as, so there is nothing to
    // write.
    save(state(0));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(AssistantJournalTest, StoresOnlyHigherRevisionsAndReadsThemBackWhole) {
    AssistantLocalState five = state(5);
    const UUID chat = UUID::random();
    five.drafts[chat] = "half a thought \xF0\x9F\x91\x8D";
    five.operation = AssistantOperation::make(UUID::random(), "chats/X/messages", toBytes(R"({"text":"hi"})"), chat);
    five.operation->runID = UUID::random();
    save(five);
    EXPECT_EQ(load(), five);
    // The mask leaves out the set-id and sticky bits. What remains must be exactly read and write
    // for the owner.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // An equal revision loses too: the second state with revision 5 is dropped whole, and its
    // draft is not merged into the first.
    AssistantLocalState again = state(5);
    again.drafts[chat] = "other";
    save(again);
    EXPECT_EQ(load(), five);
    AssistantLocalState six = state(6);
    save(six);
    EXPECT_EQ(load(), six);
    // The file is the state's JSON under the store's key, upper-case UUIDs throughout.
    const Bytes plain = RecordingStore::sealedBox(fileBytes(file())).open(key);
    EXPECT_NE(toString(plain).find(recording.uppercase()), std::string::npos);
}

TEST_F(AssistantJournalTest, DeletionsAreMergedAndADeletedRecordingIsFinal) {
    const UUID gone = UUID::random();
    const UUID kept = UUID::random();
    AssistantLocalState other = state(1);
    other.deletedThreads.insert(gone);
    save(other);

    // This state is newer but knows nothing of the deletion. The journal has to carry the stored
    // deletion over and then drop the draft and the operation that belong to the deleted thread,
    // while the other draft stays.
    AssistantLocalState late = state(2);
    late.drafts[gone] = "lost";
    late.drafts[kept] = "kept";
    late.operation = AssistantOperation::make(UUID::random(), "chats/G/messages", toBytes("{}"), gone);
    save(late);
    const AssistantLocalState merged = load();
    EXPECT_EQ(merged.drafts, (std::map<UUID, std::string>{{kept, "kept"}}));
    EXPECT_FALSE(merged.operation);
    EXPECT_TRUE(merged.deletedThreads.contains(gone));

    AssistantLocalState deleted = state(3);
    deleted.deleted = true;
    deleted.drafts[kept] = "x";
    deleted.operation = AssistantOperation::make(UUID::random(), "recordings/R/actions/T/run", toBytes("{}"), {});
    save(deleted);
    // Revision 9 is higher than 3, yet the deletion wins: the stored revision stays at 3 and the
    // new draft is not taken.
    AssistantLocalState after = state(9);
    after.drafts[kept] = "again";
    save(after);
    const AssistantLocalState final = load();
    EXPECT_TRUE(final.deleted);
    EXPECT_EQ(final.revision, 3);
    EXPECT_TRUE(final.drafts.empty());
    EXPECT_FALSE(final.operation);
}

TEST_F(AssistantJournalTest, StatesOfAnotherAccountOrRecordingAreRefused) {
    AssistantLocalState foreign = state(1);
    foreign.identity = Identity{"user-2", "workspace-1"};
    EXPECT_EQ(errorOf([&] { save(foreign); }), RecordingError::Kind::unauthorized);
    EXPECT_FALSE(fs::exists(file()));

    // Another recording's file put in this recording's place.
    const UUID elsewhere = UUID::random();
    AssistantLocalState theirs = AssistantLocalState::fresh(identity, elsewhere);
    theirs.revision = 1;
    runTask(journal.save(theirs));
    // The copy is sealed under the same store's key, so it opens without trouble. What it holds is
    // what shows that it belongs elsewhere.
    fs::copy_file(store->root() / "assistant" / (elsewhere.uppercase() + ".sealed"), file());
    EXPECT_EQ(errorOf([&] { load(); }), RecordingError::Kind::unauthorized);
    // The state passed here is in order. The save fails because of the file already in place,
    // which is neither overwritten nor set aside as damaged.
    EXPECT_EQ(errorOf([&] { save(state(2)); }), RecordingError::Kind::unauthorized);
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_FALSE(journal.takeSetAside(recording));
}

TEST_F(AssistantJournalTest, AnUnreadableFileIsMovedAsideAndTheRecordingStartsAfresh) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"truncated", Bytes(27, 7)},
        {"another key", crypto::sealAESGCM(crypto::SymmetricKey::generate(), toBytes(writeJson(state(4))))},
        {"null", crypto::sealAESGCM(key, toBytes("null"))},
        {"a state without createID", crypto::sealAESGCM(key, toBytes(R"({"identity":{"userID":"user-1",)"
                                                                     R"("workspaceID":"workspace-1"},"revision":1})"))},
    };
    for (const Case& c : cases) {
        // Starting from an empty directory keeps an earlier case's ".corrupt" file from changing
        // the name that this case expects.
        fs::remove_all(store->root() / "assistant");
        fs::create_directories(store->root() / "assistant");
        writeBytes(file(), c.bytes);
        EXPECT_EQ(load().revision, 0) << c.name;
        EXPECT_FALSE(fs::exists(file())) << c.name;
        EXPECT_EQ(fileBytes(file(".corrupt")), c.bytes) << c.name;
        // The notice is handed out once: the first call returns true and clears it, the second
        // returns false.
        EXPECT_TRUE(journal.takeSetAside(recording)) << c.name;
        EXPECT_FALSE(journal.takeSetAside(recording)) << c.name;
        save(state(1));
        EXPECT_EQ(load().revision, 1) << c.name;
    }
    // A second damaged file keeps the first one set aside.
    writeBytes(file(), Bytes(3, 1));
    load();
    std::size_t corrupt = 0;
    // Counted by extension, so the test does not depend on the name the second file gets.
    for (const auto& entry : fs::directory_iterator(store->root() / "assistant"))
        corrupt += entry.path().extension() == ".corrupt";
    EXPECT_EQ(corrupt, 2u);
}

TEST_F(AssistantJournalTest, QueuedDraftWritesKeepTheNewestAndTellEveryCaller) {
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    for (int revision = 1; revision <= 100; ++revision) {
        journal.enqueue(state(revision), [&](std::exception_ptr error) {
            failed += error ? 1 : 0;
            ++done;
        });
    }
    AssistantLocalState saved = state(101);
    saved.drafts[UUID::random()] = "sent";
    // This save finishes after the hundred queued writes, so every callback has run by the next
    // line. Callers whose revision was overtaken are told of success as well.
    save(saved);
    EXPECT_EQ(done.load(), 100);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(load(), saved);

    // A write that fails reaches every waiting caller.
    AssistantLocalState foreign = state(200);
    foreign.identity = Identity{"someone", "else"};
    std::atomic<int> refused{0};
    journal.enqueue(foreign, [&](std::exception_ptr error) { refused += error ? 1 : 0; });
    // The load is only here to wait: once it returns, the queued write has been tried and its
    // callback has run.
    runTask(journal.load(recording));
    EXPECT_EQ(refused.load(), 1);
}

}  // namespace
}  // namespace orvan

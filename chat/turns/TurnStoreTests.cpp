/*
 * Runs TurnStore against real files in a temporary folder, covering permissions, filtering, order,
 * stray names and failures. The tests plant damaged or misnamed files directly beside those that
 * save() writes, then use names() to see what is left on disk.
 */
#include "chat/turns/TurnStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"

namespace orvan {
namespace {

// Issuer, device and session are fixed; tests vary the id, the subject and the creation time,
// which are what load() matches, filters and sorts by.
TurnCheckpoint checkpoint(const char* id, const char* subject, double created) {
    TurnCheckpoint::Body body;
    body.text = "Q";
    return TurnCheckpoint::make(*UUID::parse(id), "iss", subject, "dev", "s1", std::nullopt, body, 1,
                                fromReferenceSeconds(created));
}

// Upper case, because these strings are compared with uppercase() and with file names as they
// stand.
const char* const kA = "00000000-0000-4000-8000-00000000000A";
const char* const kB = "00000000-0000-4000-8000-00000000000B";
const char* const kC = "00000000-0000-4000-8000-00000000000C";

// temp must stay declared before store, whose initializer uses its path. The store's folder does
// not exist until a test creates it.
struct TurnStoreTest : ::testing::Test {
    TemporaryDirectory temp;
    TurnStore store{temp.path() / "Orvan" / "Turns"};

    std::filesystem::path file(const char* name) const { return store.directory() / name; }
    // Directory order is unspecified, so the names are sorted to be comparable. It throws while
    // the folder is missing.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(store.directory())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(TurnStoreTest, SaveReplacesTheFileWithPrivatePermissions) {
    TurnCheckpoint c = checkpoint(kA, "me", 10);
    store.save(c);
    c.text = "second";
    store.save(c);
    // One name after two saves also shows that the atomic write leaves no temporary file behind.
    EXPECT_EQ(names(), std::vector<std::string>{std::string(kA) + ".json"});
    EXPECT_EQ(permissions(store.fileFor(c.id)), 0600u);
    EXPECT_EQ(permissions(store.directory()), 0700u);
    EXPECT_EQ(store.read(c.id), c);

    // An existing folder with loose permissions is tightened.
    setPermissions(store.directory(), 0755);
    store.save(c);
    EXPECT_EQ(permissions(store.directory()), 0700u);
}

TEST_F(TurnStoreTest, LoadKeepsTheAccountsReadableCheckpointsOldestFirst) {
    EXPECT_TRUE(store.load("iss", "me").empty());  // no folder yet

    // Saved newest first, so the expected order below can come from sorting by creation time and
    // not from the order of saving.
    store.save(checkpoint(kA, "me", 20));
    store.save(checkpoint(kB, "me", 10));
    store.save(checkpoint(kC, "someone else", 5));
    writeFileAtomic(file("broken.json"), std::string_view("{\"id\":"));
    // This file and the next hold valid checkpoints of the right account, created at 1. If either
    // extension were accepted, a third entry would appear ahead of the others.
    writeFileAtomic(file("notes.txt"), checkpoint(kC, "me", 1).encode());
    writeFileAtomic(file("UPPER.JSON"), checkpoint(kC, "me", 1).encode());
    // Well-formed JSON with one member of the wrong type, so it fails in decoding and not in
    // parsing.
    nlohmann::json wrongType = parseJson(checkpoint(kC, "me", 1).encode());
    wrongType["turnSent"] = "true";
    writeFileAtomic(file("typed.json"), wrongType.dump());

    const auto loaded = store.load("iss", "me");
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id.uppercase(), kB);
    EXPECT_EQ(loaded[1].id.uppercase(), kA);
    // Nothing unreadable or foreign was touched.
    EXPECT_EQ(names().size(), 7u);
    EXPECT_EQ(store.load("iss", "someone else").size(), 1u);

    store.purge("iss", "me");
    // Of seven files, just the two returned by load() are gone. The expected order is by byte
    // value: digits, then upper case, then lower case.
    EXPECT_EQ(names(), (std::vector<std::string>{std::string(kC) + ".json", "UPPER.JSON", "broken.json", "notes.txt",
                                                 "typed.json"}));
}

TEST_F(TurnStoreTest, AStrayFileNameMovesToTheTurnsOwnName) {
    createPrivateDirectory(store.directory());
    writeFileAtomic(file("copy.json"), checkpoint(kA, "me", 1).encode());
    // Loading is what moves the file, so this call has to come before the check of the names.
    ASSERT_EQ(store.load("iss", "me").size(), 1u);
    EXPECT_EQ(names(), std::vector<std::string>{std::string(kA) + ".json"});
    // Removal goes by id and finds the file only because of that move.
    store.remove(*UUID::parse(kA));
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(store.load("iss", "me").empty());  // not run again at the next binding

    // When the turn's own file exists, the stray copy is neither loaded twice nor moved over it.
    store.save(checkpoint(kB, "me", 1));
    writeFileAtomic(file("again.json"), checkpoint(kB, "me", 1).encode());
    EXPECT_EQ(store.load("iss", "me").size(), 1u);
    // Both files are still there: the copy was skipped, not deleted.
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(TurnStoreTest, RemovingTwiceAndUnlistableFolders) {
    store.remove(*UUID::parse(kA));  // nothing there: nothing reported
    std::filesystem::create_directories(temp.path() / "Orvan");
    // A plain file stands where the folder should be, so the path exists but cannot be listed, and
    // load() must throw instead of returning an empty list.
    writeFileAtomic(temp.path() / "Orvan" / "Turns", std::string_view("a file"));
    EXPECT_THROW(store.load("iss", "me"), FileError);
    store.purge("iss", "me");  // swallowed
    EXPECT_THROW(store.save(checkpoint(kA, "me", 1)), FileError);
}

TEST_F(TurnStoreTest, ReadGivesNothingForAMissingOrDamagedFile) {
    const UUID id = *UUID::parse(kA);
    EXPECT_FALSE(store.read(id));
    store.save(checkpoint(kA, "me", 1));
    const std::string whole = checkpoint(kA, "me", 1).encode();
    // Half of the JSON text stands for a file cut short.
    writeFileAtomic(store.fileFor(id), std::string_view(whole).substr(0, whole.size() / 2));
    EXPECT_FALSE(store.read(id));
    // A file under one id that holds another turn is not that turn.
    writeFileAtomic(store.fileFor(id), checkpoint(kB, "me", 1).encode());
    // The content decodes without error here; the comparison of ids is what rejects it.
    EXPECT_FALSE(store.read(id));
}

}  // namespace
}  // namespace orvan

/*
 * Runs the folder registry against an in-memory secret store, and the folder index store against a
 * temporary directory. Each RegistryFixture test starts with a fresh store, cache and registry,
 * drives the coroutines to completion with runTask and compares failures by their code. The tests
 * steer the fake through its public flags and look into its items directly. Because the cache
 * keeps results and failures alike, a test that wants the store asked again either clears the
 * cache or moves to another generation.
 */
#include "folders/registry/FolderRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "folders/registry/FolderIndexStore.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runTask;

// Secrets in memory that count as lasting unless told otherwise; reads can be refused or fail.
class FakeSecrets : public SecretStore {
public:
    std::map<std::pair<std::string, std::string>, Bytes> items;
    // refuse affects reads only, while fail makes read, write and add throw; a test can therefore
    // block reading and still notice a write.
    bool refuse = false;
    bool fail = false;
    bool keep = true;
    int reads = 0;

    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        // Counted before the throws, so a refused or failed read counts as well.
        ++reads;
        if (refuse) throw Error("refused without asking");
        if (fail) throw Error("status -25300");
        auto found = items.find({service, account});
        if (found == items.end()) return std::nullopt;
        return found->second;
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        if (fail) throw Error("status -25300");
        items[{service, account}] = data;
    }
    Bytes add(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        if (fail) throw Error("status -25300");
        // try_emplace leaves an existing entry alone and returns its position, so the caller gets
        // the stored bytes back and not the ones it offered.
        return items.try_emplace({service, account}, data).first->second;
    }
    bool lasting() const override { return keep; }

private:
    std::mutex mutex_;
};

struct RegistryFixture : ::testing::Test {
    // Declared before the registry, whose initializer copies both pointers; members are
    // initialized in declaration order.
    std::shared_ptr<FakeSecrets> secrets = std::make_shared<FakeSecrets>();
    std::shared_ptr<KeychainCache> cache = std::make_shared<KeychainCache>();
    FolderRegistry registry{secrets, cache, "https://backend.example"};
    const std::pair<std::string, std::string> grantsItem{"ai.tallwick.orvan.folders", "https://backend.example:acct"};

    // Returns "none" when nothing is thrown. An exception of another type is not caught here and
    // fails the test.
    std::string codeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const NativeFailure& failure) {
            return failure.code;
        }
        return "none";
    }
};

// Path and label follow from the id: "a" gives "/home/me/a" and "a".
FolderGrant nodeGrant(std::string id, std::string node) { return {id, node, std::nullopt, "/home/me/" + id, id}; }
FolderGrant canvasGrant(std::string id, std::string canvas) { return {id, std::nullopt, canvas, "/home/me/" + id, id}; }

TEST_F(RegistryFixture, SavedGrantsReadBackWithoutTheKeychain) {
    // This first read also leaves an empty list in the cache, which the save below has to replace.
    EXPECT_TRUE(runTask(registry.grants("acct", 1)).empty());
    const std::vector<FolderGrant> list = {nodeGrant("a", "n1"), canvasGrant("b", "c1")};
    runTask(registry.save(list, "acct", 1));
    // Taken after the save, so that only reads made by the next call would change the count.
    const int reads = secrets->reads;
    EXPECT_EQ(runTask(registry.grants("acct", 1)), list);
    EXPECT_EQ(secrets->reads, reads);
    // An unset node or canvas is left out of the stored text and not written as null.
    EXPECT_EQ(toString(secrets->items[grantsItem]), R"([{"id":"a","node_id":"n1","path":"/home/me/a","label":"a"},)"
                                                    R"({"id":"b","canvas_id":"c1","path":"/home/me/b","label":"b"}])");
    // The same account on another backend has its own list.
    FolderRegistry staging(secrets, cache, "https://staging.example");
    // Both registries share one store and one cache, so only the origin in the key separates their
    // lists.
    EXPECT_TRUE(runTask(staging.grants("acct", 1)).empty());
}

TEST_F(RegistryFixture, WorkItemsFindTheirGrantsByNodeOrCanvas) {
    runTask(registry.save({nodeGrant("a", "n1"), canvasGrant("b", "c1"), {"both", "n1", "c1", "/x", "x"}}, "acct", 1));
    auto item = [](const char* text) { return JSON::parse(std::string_view(text)); };
    auto ids = [&](const char* text) {
        std::vector<std::string> out;
        for (const auto& grant : runTask(registry.grantsFor(item(text), "acct", 1))) out.push_back(grant.id);
        return out;
    };
    // A source named twice yields its grant twice.
    EXPECT_EQ(ids(R"({"node_id":"n1","sources":[{"id":"a"},{"id":"a"}]})"), (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(ids(R"({"canvas_id":"c1","sources":[{"id":"b"}]})"), std::vector<std::string>{"b"});
    // Refused in turn: another node, a node's id given as a canvas, a source that is a plain
    // string, and an item naming both a node and a canvas, even though the grant has both.
    for (const char* other :
         {R"({"node_id":"n2","sources":[{"id":"a"}]})", R"({"canvas_id":"n1","sources":[{"id":"a"}]})",
          R"({"node_id":"n1","sources":["a"]})", R"({"node_id":"n1","canvas_id":"c1","sources":[{"id":"both"}]})"}) {
        EXPECT_EQ(codeOf([&] { runTask(registry.grantsFor(item(other), "acct", 1)); }), "SOURCE_RELINK_REQUIRED")
            << other;
    }
    // Items without sources never read the registry.
    secrets->fail = true;
    // With the cache empty and the store failing, any read would throw, so an empty result shows
    // that none took place.
    cache->clear();
    for (const char* none : {R"({})", R"({"sources":[]})", R"({"sources":"a"})", R"([1])"})
        EXPECT_TRUE(runTask(registry.grantsFor(item(none), "acct", 2)).empty()) << none;
}

TEST_F(RegistryFixture, FailuresStayUntilTheSessionChanges) {
    secrets->fail = true;
    EXPECT_EQ(codeOf([&] { runTask(registry.grants("acct", 1)); }), "KEYCHAIN_UNAVAILABLE");
    secrets->fail = false;
    // The store works again, but generation 1 still gets the kept failure until the cache is
    // cleared.
    EXPECT_EQ(codeOf([&] { runTask(registry.grants("acct", 1)); }), "KEYCHAIN_UNAVAILABLE");
    cache->clear();
    EXPECT_NO_THROW(runTask(registry.grants("acct", 1)));

    // The entry lacks path and label. Generation 2 has nothing cached, so the text is read from
    // the store, and the check after it shows that the unreadable list is left as it was.
    secrets->items[grantsItem] = toBytes(R"([{"id":"a"}])");
    EXPECT_EQ(codeOf([&] { runTask(registry.grants("acct", 2)); }), "SOURCE_REGISTRY_INVALID");
    EXPECT_EQ(toString(secrets->items[grantsItem]), R"([{"id":"a"}])");
}

TEST_F(RegistryFixture, TheJournalKeyIsMadeOnceAndNeverReplaced) {
    const std::string key = runTask(registry.journalKey("acct", 1));
    // Base64 turns 32 bytes into 11 groups of 4 characters, padding included: 44.
    EXPECT_EQ(key.size(), 44u);
    EXPECT_EQ(base64Decode(key)->size(), 32u);
    // Clearing the cache forces the second call to take the key from the store.
    cache->clear();
    EXPECT_EQ(runTask(registry.journalKey("acct", 2)), key);
    FolderRegistry other(secrets, cache, "https://other.example");
    EXPECT_NE(runTask(other.journalKey("acct", 2)), key);
}

TEST_F(RegistryFixture, ARefusedReadIsNeverTakenForAMissingItem) {
    runTask(registry.save({nodeGrant("a", "n1")}, "acct", 1));
    const std::string key = runTask(registry.journalKey("acct", 1));
    const auto stored = secrets->items;
    cache->clear();
    // Writes would still succeed in this state, so the unchanged items below show that neither
    // call replaced anything.
    secrets->refuse = true;
    EXPECT_EQ(codeOf([&] { runTask(registry.journalKey("acct", 2)); }), "KEYCHAIN_UNAVAILABLE");
    EXPECT_EQ(codeOf([&] { runTask(registry.grants("acct", 2)); }), "KEYCHAIN_UNAVAILABLE");
    EXPECT_EQ(secrets->items, stored);
}

TEST_F(RegistryFixture, SecretsKeptInMemoryOnlyKeepFolderWorkOff) {
    // The fake would still answer reads and writes here; the failures come from lasting() being
    // false alone.
    secrets->keep = false;
    EXPECT_FALSE(registry.available());
    EXPECT_EQ(codeOf([&] { runTask(registry.journalKey("acct", 1)); }), "KEYCHAIN_UNAVAILABLE");
    EXPECT_EQ(codeOf([&] { runTask(registry.grants("acct", 1)); }), "KEYCHAIN_UNAVAILABLE");
    EXPECT_TRUE(secrets->items.empty());
}

TEST(ShortDigest, FirstEightBytesOfTheSHA256) { EXPECT_EQ(shortDigest("abc"), "ba7816bf8f01cfea"); }

TEST(FolderIndexStore, WritesSortedAndKeepsAFileItCannotRead) {
    AllowBlocking files;
    TemporaryDirectory folder;
    // The "acct" directory does not exist yet: loading gives an empty map, and the save creates
    // the directory, open to its owner only.
    FolderIndexStore store(folder.path() / "acct" / "folders.json");
    ASSERT_EQ(store.load(), FolderIndexStore::Map{});
    // 1,700,000,000,500 milliseconds appear in the file as 1700000000.5 seconds.
    FolderIndexInfo info{"d1", 3, 120, TimePoint(std::chrono::milliseconds(1'700'000'000'500)), {"ba7816bf8f01cfea"}};
    store.save({{"zeta", info}, {"alpha", info}});
    EXPECT_EQ(
        readTextFile(store.url(), 1 << 20),
        R"({"alpha":{"bytes":120,"captured_at":1700000000.5,"digest":"d1","file_count":3,"read":["ba7816bf8f01cfea"]},)"
        R"("zeta":{"bytes":120,"captured_at":1700000000.5,"digest":"d1","file_count":3,"read":["ba7816bf8f01cfea"]}})");
    EXPECT_EQ(permissions(store.url().parent_path()), 0700u);
    // A second store on the same path has to parse the file to return these entries.
    FolderIndexStore again(store.url());
    EXPECT_EQ(again.load(), (FolderIndexStore::Map{{"alpha", info}, {"zeta", info}}));

    // The entry has a digest but none of the other members. Loading gives nullopt, which differs
    // from the empty map of a missing file, and the save that follows leaves the text untouched.
    writeFileAtomic(store.url(), std::string(R"({"alpha":{"digest":"d1"}})"));
    FolderIndexStore damaged(store.url());
    EXPECT_EQ(damaged.load(), std::nullopt);
    damaged.save({});
    EXPECT_EQ(readTextFile(store.url(), 1 << 20), R"({"alpha":{"digest":"d1"}})");
}

}  // namespace
}  // namespace orvan

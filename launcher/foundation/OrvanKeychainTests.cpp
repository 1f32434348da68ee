/*
 * Drives OrvanKeychain through its moves, races, refusals and failures. Most tests use a fixture
 * that joins two ScriptedStores, a predictable key maker and a list of recorded reports; they seed
 * items straight into the stores' maps, call one operation, then look at the maps and reports. The
 * FileKeychain tests replace the scripted stores with real ones over in-memory backends, to check
 * status codes, a dismissed prompt and threads that compete for one key. The last test runs calls
 * through KeychainReading::offMain and expects a value or an error back.
 */
#include "launcher/foundation/OrvanKeychain.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/async/RunLoop.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

namespace ks = keychain_status;
using Item = std::pair<std::string, std::string>;

// A keychain store whose items can be refused, fail, or be taken by another writer at the moment of an add.
class ScriptedStore : public KeychainStore {
public:
    // Keyed by service and account. Tests fill and inspect this map directly, which neither counts
    // as an add nor runs beforeAdd.
    std::map<Item, Bytes> items;
    // Consulted by read alone; add, update and remove ignore it.
    std::set<Item> refused;
    std::map<Item, std::int32_t> readFailures;
    std::map<Item, std::int32_t> addFailures;
    // Any value but success is returned by remove as it stands, and the item stays in the map.
    std::int32_t removeStatus = ks::kSuccess;
    // Runs before an add is carried out (a competing writer).
    std::function<void(const Item&)> beforeAdd;
    // Counts attempts, including those that end in a duplicate or a scripted failure.
    int adds = 0;

    KeychainAnswer read(const std::string& service, const std::string& account) override {
        const Item item{service, account};
        // A refusal outranks a scripted failure, and both outrank a stored item, so an item can be
        // present and still unreadable.
        if (refused.contains(item)) return KeychainAnswer::refused();
        if (auto failure = readFailures.find(item); failure != readFailures.end())
            return KeychainAnswer::failed(failure->second);
        auto found = items.find(item);
        return found == items.end() ? KeychainAnswer::absent() : KeychainAnswer::found(found->second);
    }
    std::int32_t add(const Bytes& data, const std::string& service, const std::string& account) override {
        const Item item{service, account};
        ++adds;
        // Runs before the failure and duplicate checks, so what the hook plants decides this same
        // add: an item makes it a duplicate, a scripted failure becomes its status.
        if (beforeAdd) beforeAdd(item);
        if (auto failure = addFailures.find(item); failure != addFailures.end()) return failure->second;
        if (items.contains(item)) return ks::kDuplicateItem;
        items[item] = data;
        return ks::kSuccess;
    }
    std::int32_t update(const Bytes& data, const std::string& service, const std::string& account) override {
        auto found = items.find({service, account});
        // Update creates nothing, which is what sends OrvanKeychain::write on to its add.
        if (found == items.end()) return ks::kItemNotFound;
        found->second = data;
        return ks::kSuccess;
    }
    std::int32_t remove(const std::string& service, const std::string& account) override {
        if (removeStatus != ks::kSuccess) return removeStatus;
        return items.erase({service, account}) ? ks::kSuccess : ks::kItemNotFound;
    }
};

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// Members are initialized in the order they are declared, so both stores must stand above the
// keychain that is built from them. The callbacks use reports and nextKeyByte through this, at
// call time.
class OrvanKeychainTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedStore> current = std::make_shared<ScriptedStore>();
    std::shared_ptr<ScriptedStore> legacy = std::make_shared<ScriptedStore>();
    std::vector<std::pair<KeychainName, KeychainMove>> reports;
    // The first key made is 32 bytes of 0xA0, the next 32 of 0xA1, so a key made twice by mistake
    // would show up as a different value.
    std::uint8_t nextKeyByte = 0xA0;
    OrvanKeychain keychain{
        current, legacy,
        [this](const KeychainName& name, const KeychainMove& move) { reports.emplace_back(name, move); },
        [this] { return filled(32, nextKeyByte++); }};
    const KeychainName name{"ai.tallwick.orvan.device", "acct", ".production"};
    // Both service names are written out in full instead of being taken from name, so a change in
    // how KeychainName joins its parts breaks these tests.
    const Item currentItem{"ai.tallwick.orvan.device.v2.production", "acct"};
    const Item legacyItem{"ai.tallwick.orvan.device.production", "acct"};
    const TimePoint now = parseRFC3339("2026-12-16T02:03:04Z");

    // Errors are compared by kind and status through KeychainError's operator==; the message text
    // plays no part.
    KeychainError errorOf(const std::function<void()>& call) {
        return testing::errorOf<KeychainError>(call, KeychainError::withStatus(1));
    }
};

TEST(KeychainNameTest, CurrentAndLegacyServices) {
    const KeychainName plain("svc", "a", "");
    EXPECT_EQ(plain.service, "svc.v2");
    EXPECT_EQ(plain.legacyService, "svc");
    EXPECT_EQ(plain.account, "a");
    const KeychainName production("svc", "a", ".production");
    // The version goes between base and suffix: "svc", then ".v2", then ".production".
    EXPECT_EQ(production.service, "svc.v2.production");
    EXPECT_EQ(production.legacyService, "svc.production");
}

TEST_F(OrvanKeychainTest, LookupPrefersCurrentAndMovesLegacyOnce) {
    current->items[currentItem] = bytes("new");
    legacy->items[legacyItem] = bytes("old");
    EXPECT_EQ(keychain.lookup(name), OrvanKeychain::Lookup::found(bytes("new")));
    // With a current item found, the legacy store is not asked at all, so the old item stays and
    // nothing is reported.
    EXPECT_TRUE(legacy->items.contains(legacyItem));
    EXPECT_TRUE(reports.empty());

    // With the current item gone, the same lookup falls back to the legacy item, copies it to the
    // current name, deletes the old one and reports a single move.
    current->items.clear();
    EXPECT_EQ(keychain.lookup(name), OrvanKeychain::Lookup::found(bytes("old")));
    EXPECT_EQ(current->items[currentItem], bytes("old"));
    EXPECT_FALSE(legacy->items.contains(legacyItem));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, name);
    EXPECT_EQ(reports[0].second, KeychainMove::moved(true));

    // This read finds the moved item in the current store, so the number of reports stays at one.
    EXPECT_EQ(keychain.read(name), bytes("old"));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(OrvanKeychainTest, MoveOutcomes) {
    // The legacy delete fails: the move still succeeds, reported with legacyDeleted false.
    legacy->items[legacyItem] = bytes("old");
    // The old item survives this failed delete, and the next step relies on it: once the current
    // item is cleared, the same legacy item is moved again.
    legacy->removeStatus = -1;
    EXPECT_EQ(keychain.read(name), bytes("old"));
    EXPECT_EQ(reports.back().second, KeychainMove::moved(false));

    // Another writer makes the current item during the move: its data wins, nothing is deleted or reported.
    current->items.clear();
    legacy->removeStatus = ks::kSuccess;
    reports.clear();
    // The hook runs after lookup has found the current item absent but before the add checks for a
    // duplicate, which is the moment a real competitor would slip in.
    current->beforeAdd = [this](const Item& item) { current->items[item] = bytes("winner"); };
    EXPECT_EQ(keychain.read(name), bytes("winner"));
    EXPECT_TRUE(legacy->items.contains(legacyItem));
    EXPECT_TRUE(reports.empty());

    // Any other add failure is thrown and the legacy item stays.
    current->items.clear();
    current->beforeAdd = nullptr;
    // The status must come back unchanged in the error.
    current->addFailures[currentItem] = -34;
    EXPECT_EQ(errorOf([&] { keychain.read(name); }), KeychainError::withStatus(-34));
    EXPECT_TRUE(legacy->items.contains(legacyItem));
}

TEST_F(OrvanKeychainTest, RefusalsAndFailures) {
    EXPECT_EQ(keychain.lookup(name), OrvanKeychain::Lookup::absent());
    EXPECT_EQ(keychain.read(name), std::nullopt);

    legacy->refused.insert(legacyItem);
    // A refused legacy item is a result of lookup and not an exception; read turns it into nullopt
    // below.
    EXPECT_EQ(keychain.lookup(name), OrvanKeychain::Lookup::legacyRefused());
    EXPECT_EQ(reports.back().second, KeychainMove::refused());
    EXPECT_EQ(keychain.read(name), std::nullopt);

    legacy->refused.clear();
    // A failure is not treated as absence: read throws it, where a refusal gave nullopt.
    legacy->readFailures[legacyItem] = -25308;
    EXPECT_EQ(errorOf([&] { keychain.read(name); }), KeychainError::withStatus(-25308));

    // The legacy failure scripted above is still in place but no longer matters, because the
    // current store is asked first and its refusal ends the lookup.
    current->refused.insert(currentItem);
    EXPECT_EQ(errorOf([&] { keychain.lookup(name); }), KeychainError::refused());
    // The refusal that lookup throws is the one error kind read turns into nullopt.
    EXPECT_EQ(keychain.read(name), std::nullopt);

    current->refused.clear();
    current->readFailures[currentItem] = ks::kDecode;
    EXPECT_EQ(errorOf([&] { keychain.read(name); }), KeychainError::withStatus(ks::kDecode));
}

TEST_F(OrvanKeychainTest, WriteAndRemove) {
    keychain.write(bytes("one"), name);
    EXPECT_EQ(current->items[currentItem], bytes("one"));
    keychain.write(bytes("two"), name);
    EXPECT_EQ(current->items[currentItem], bytes("two"));
    // The first write had to add, the second updated in place; a second add would have met a
    // duplicate.
    EXPECT_EQ(current->adds, 1);

    legacy->items[legacyItem] = bytes("old");
    keychain.remove(name);
    EXPECT_TRUE(current->items.empty());
    EXPECT_TRUE(legacy->items.empty());
    // Both stores now answer that there is no such item, which remove accepts.
    EXPECT_NO_THROW(keychain.remove(name));

    // The store is empty, so update finds nothing and the scripted status comes from the add that
    // follows.
    current->addFailures[currentItem] = -61;
    EXPECT_EQ(errorOf([&] { keychain.write(bytes("x"), name); }), KeychainError::withStatus(-61));
    current->removeStatus = -61;
    EXPECT_EQ(errorOf([&] { keychain.remove(name); }), KeychainError::withStatus(-61));
}

TEST_F(OrvanKeychainTest, AddNeverOverwritesAStoredItem) {
    EXPECT_EQ(keychain.add(bytes("first"), name), bytes("first"));
    // The store answers with a duplicate, and add reads the item back, so the caller gets "first"
    // and learns that its own data was not stored.
    EXPECT_EQ(keychain.add(bytes("second"), name), bytes("first"));
    EXPECT_EQ(current->items[currentItem], bytes("first"));
    // ScriptedStore looks at scripted failures before duplicates, so this status wins although an
    // item is present.
    current->addFailures[currentItem] = -61;
    EXPECT_EQ(errorOf([&] { keychain.add(bytes("x"), name); }), KeychainError::withStatus(-61));
}

TEST_F(OrvanKeychainTest, StoreKeyMadeOnceWithoutFolder) {
    const StoreKey first = keychain.storeKey(
        name, [] { return false; }, now);
    // Without files in the default folder the key gets no folder, and is therefore stored as its
    // 32 raw bytes.
    EXPECT_EQ(first, (StoreKey{filled(32, 0xA0), std::nullopt}));
    EXPECT_EQ(current->items[currentItem], filled(32, 0xA0));
    // The folder now counts as in use, yet the stored key is found first and the question is not
    // asked. A second key would have been 0xA1 bytes.
    EXPECT_EQ(keychain.storeKey(
                  name, [] { return true; }, now),
              first);
    EXPECT_TRUE(reports.empty());
}

TEST_F(OrvanKeychainTest, StoreKeyStartsNewStoreWhenTheOldKeyCannotBeHad) {
    struct Case {
        const char* name;
        std::function<void(ScriptedStore&, const Item&)> prepareLegacy;
        NewStoreReason reason;
        bool refusedReport;
    };
    // Each row puts the legacy store into one state. A refused item also reports the refusal
    // itself, before the new store.
    const Case cases[] = {
        {"files but no key", [](ScriptedStore&, const Item&) {}, NewStoreReason::keyMissing, false},
        {"legacy of 16 bytes", [](ScriptedStore& s, const Item& i) { s.items[i] = filled(16, 1); },
         NewStoreReason::keyMalformed, false},
        {"legacy refused", [](ScriptedStore& s, const Item& i) { s.refused.insert(i); }, NewStoreReason::keyRefused,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current->items.clear();
        legacy->items.clear();
        legacy->refused.clear();
        reports.clear();
        c.prepareLegacy(*legacy, legacyItem);
        const auto legacyBefore = legacy->items;

        // The folder is said to be in use for each row, but only the row without a legacy item
        // gets as far as asking.
        const StoreKey key = keychain.storeKey(
            name, [] { return true; }, now);
        // The fixed time 02:03:04 UTC on 16 December 2026 becomes the folder name, with no dashes
        // or colons in the time part.
        EXPECT_EQ(key.folder, "rekeyed-20261216T020304Z");
        EXPECT_EQ(key.key.size(), 32u);
        // Stored in the JSON form, which reads back as the same key.
        const auto stored = parseJson(current->items[currentItem]);
        EXPECT_EQ(stored.at("folder"), "rekeyed-20261216T020304Z");
        EXPECT_EQ(base64Decode(stored.at("key").get<std::string>()), key.key);
        EXPECT_EQ(StoreKey::decode(current->items[currentItem]), key);
        // The legacy item is left as it was.
        EXPECT_EQ(legacy->items, legacyBefore);

        // In the refused row the order matters too: first the refusal, then the new store with its
        // reason.
        ASSERT_EQ(reports.size(), c.refusedReport ? 2u : 1u);
        if (c.refusedReport) {
            EXPECT_EQ(reports[0].second, KeychainMove::refused());
        }
        EXPECT_EQ(reports.back().second, KeychainMove::newStore("rekeyed-20261216T020304Z", c.reason));
    }
}

TEST_F(OrvanKeychainTest, StoreKeyMovesA32ByteLegacyKey) {
    legacy->items[legacyItem] = filled(32, 7);
    // The default folder holds files, but its key was found, so no new folder is started and the
    // key moves over byte for byte.
    EXPECT_EQ(keychain.storeKey(
                  name, [] { return true; }, now),
              (StoreKey{filled(32, 7), std::nullopt}));
    EXPECT_EQ(current->items[currentItem], filled(32, 7));
    EXPECT_FALSE(legacy->items.contains(legacyItem));
    EXPECT_EQ(reports.back().second, KeychainMove::moved(true));
}

TEST_F(OrvanKeychainTest, StoreKeyRaceTakesTheWinnersKeyWithoutReport) {
    // The winner's folder is "other" while this call would have used "rekeyed-20261216T020304Z".
    // The mismatch tells startNewStore that its own store was not the one created, so it stays
    // silent.
    const StoreKey winner{filled(32, 9), std::string("other")};
    current->beforeAdd = [&](const Item& item) { current->items[item] = winner.stored(); };
    EXPECT_EQ(keychain.storeKey(
                  name, [] { return true; }, now),
              winner);
    EXPECT_TRUE(reports.empty());

    // A racing writer that vanished again: the duplicate status is thrown.
    current->items.clear();
    // The hook plants the status without an item: the add answers duplicate, the read after it
    // finds nothing, and throwAnswer reaches its last line.
    current->beforeAdd = [&](const Item&) { current->addFailures[currentItem] = ks::kDuplicateItem; };
    EXPECT_EQ(errorOf([&] {
                  keychain.storeKey(
                      name, [] { return false; }, now);
              }),
              KeychainError::withStatus(ks::kDuplicateItem));
}

TEST_F(OrvanKeychainTest, StoreKeyErrors) {
    current->refused.insert(currentItem);
    EXPECT_EQ(errorOf([&] {
                  keychain.storeKey(
                      name, [] { return false; }, now);
              }),
              KeychainError::refused());
    current->refused.clear();
    // An unreadable legacy item must not pass for a missing one, or a new key would be made while
    // the old one may still exist.
    legacy->readFailures[legacyItem] = -9;
    EXPECT_EQ(errorOf([&] {
                  keychain.storeKey(
                      name, [] { return false; }, now);
              }),
              KeychainError::withStatus(-9));
    legacy->readFailures.clear();

    // A current item that holds no key is malformed, and left in place.
    current->items[currentItem] = bytes("not a key");
    EXPECT_EQ(errorOf([&] {
                  keychain.storeKey(
                      name, [] { return false; }, now);
              }),
              KeychainError::malformed());
    EXPECT_EQ(current->items[currentItem], bytes("not a key"));

    // A random source that gives no key stops the operation without storing anything.
    current->items.clear();
    // The empty result fails the 32-byte check before anything is added. The null report is
    // allowed, since tell checks for it.
    OrvanKeychain broken(current, legacy, nullptr, [] { return Bytes(); });
    EXPECT_THROW(broken.storeKey(
                     name, [] { return false; }, now),
                 Error);
    EXPECT_TRUE(current->items.empty());
}

TEST(StoreKeyTest, DecodeStoredForms) {
    const Bytes key(32, 3);
    EXPECT_EQ(StoreKey::decode(key), (StoreKey{key, std::nullopt}));
    const StoreKey withFolder{key, std::string("rekeyed-20260101T000000Z")};
    EXPECT_EQ(StoreKey::decode(withFolder.stored()), withFolder);
    // Either key order reads.
    const std::string reordered = R"({"folder":"f","key":")" + base64Encode(key) + R"("})";
    EXPECT_EQ(StoreKey::decode(Bytes(reordered.begin(), reordered.end())), (StoreKey{key, std::string("f")}));

    // In turn: a folder with a slash, an empty folder, a 31-byte key, no folder, text that is not
    // Base64, an array, and no JSON. None is exactly 32 bytes long; such a text would be taken for
    // a raw key before any parsing.
    const std::string bad[] = {
        R"({"key":")" + base64Encode(key) + R"(","folder":"a/b"})",
        R"({"key":")" + base64Encode(key) + R"(","folder":""})",
        R"({"key":")" + base64Encode(Bytes(31, 3)) + R"(","folder":"f"})",
        R"({"key":")" + base64Encode(key) + R"("})",
        R"({"key":"%%%","folder":"f"})",
        R"([1,2])",
        "not json at all",
    };
    for (const std::string& text : bad) {
        EXPECT_EQ(testing::errorOf<KeychainError>([&] { StoreKey::decode(Bytes(text.begin(), text.end())); },
                                                  KeychainError::withStatus(1)),
                  KeychainError::malformed())
            << text;
    }
    // parseNewStoreReason matches these exact texts, so they are pinned here word for word.
    EXPECT_EQ(toString(NewStoreReason::keyRefused), "the old key can't be read without a dialog");
    EXPECT_EQ(toString(NewStoreReason::keyMalformed), "the old item holds no key");
    EXPECT_EQ(toString(NewStoreReason::keyMissing), "no key for the files already there");
}

TEST(FileKeychainTest, StatusesOverTheSecretStore) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    FileKeychain store(FileKeychain::Access::team, backend);
    EXPECT_EQ(store.read("s", "a"), KeychainAnswer::absent());
    // Update must not create an item: write and its fallback to add depend on this status.
    EXPECT_EQ(store.update(bytes("x"), "s", "a"), ks::kItemNotFound);
    EXPECT_EQ(store.remove("s", "a"), ks::kItemNotFound);
    EXPECT_EQ(store.add(bytes("x"), "s", "a"), ks::kSuccess);
    // A second add leaves "x" in place, as the next read shows; the race handling in OrvanKeychain
    // rests on this.
    EXPECT_EQ(store.add(bytes("y"), "s", "a"), ks::kDuplicateItem);
    EXPECT_EQ(store.read("s", "a"), KeychainAnswer::found(bytes("x")));
    EXPECT_EQ(store.update(bytes("z"), "s", "a"), ks::kSuccess);
    EXPECT_EQ(store.read("s", "a"), KeychainAnswer::found(bytes("z")));
    EXPECT_EQ(store.remove("s", "a"), ks::kSuccess);
    EXPECT_EQ(backend->count(), 0u);
    // The memory-only fallback does not outlive the process; a store standing in for the system's does.
    EXPECT_FALSE(store.lasting());
    EXPECT_TRUE(FileKeychain(FileKeychain::Access::team, std::make_shared<InMemoryKeychainBackend>(true)).lasting());
}

// A store whose every call ends in a dismissed prompt.
class DismissingBackend : public KeychainBackend {
public:
    std::optional<Bytes> read(const std::string&, const std::string&) override { refuse(); }
    void write(const std::string&, const std::string&, const Bytes&) override { refuse(); }
    bool remove(const std::string&, const std::string&) override { refuse(); }

private:
    // Marked as not returning, so the overrides above can end in this call without a return value.
    [[noreturn]] static void refuse() {
        throw KeychainBackendError(KeychainBackendError::Status::refused,
                                   "keychain: refused: the prompt was dismissed");
    }
};

// A read whose prompt the person dismissed is a refusal, which the shared keychain treats as absent.
TEST(FileKeychainTest, ADismissedPromptIsARefusal) {
    auto store = std::make_shared<FileKeychain>(FileKeychain::Access::team, std::make_shared<DismissingBackend>());
    EXPECT_EQ(store->read("s", "a"), KeychainAnswer::refused());
    // Add and remove answer with a plain status, so the dismissal shows up as a code here, where
    // read has a refused answer of its own.
    EXPECT_EQ(store->add(bytes("x"), "s", "a"), ks::kUserCanceled);
    EXPECT_EQ(store->remove("s", "a"), ks::kUserCanceled);
    OrvanKeychain keychain(
        store,
        std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, std::make_shared<InMemoryKeychainBackend>()),
        nullptr);
    // lookup throws on the refused current item before it asks the legacy store, and read turns
    // that refusal into nullopt.
    EXPECT_EQ(keychain.read(KeychainName("base", "a", "")), std::nullopt);
}

// Two threads that both find no current item both add; the loser takes the winner's key.
TEST(FileKeychainTest, ConcurrentStoreKeysAgree) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    // Both stores share one backend. Their items stay apart through the service names, "svc.v2"
    // and "svc".
    auto current = std::make_shared<FileKeychain>(FileKeychain::Access::team, backend);
    auto legacy = std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, backend);
    // With no key maker given, keys come from the secure random source, so equal keys below mean
    // that one stored item was shared.
    OrvanKeychain keychain(current, legacy, nullptr);
    const KeychainName name("svc", "acct", "");
    // Sized before the threads start, so each thread writes its own element and the vector does
    // not reallocate under them.
    std::vector<StoreKey> keys(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The index is captured by value because the loop goes on changing i while the threads
        // run.
        threads.emplace_back([&, i] {
            keys[i] = keychain.storeKey(
                name, [] { return false; }, TimePoint{});
        });
    }
    for (auto& thread : threads) thread.join();
    for (const StoreKey& key : keys) EXPECT_EQ(key, keys[0]);
    EXPECT_EQ(keys[0].key.size(), 32u);
    // Eight callers leave one item behind; the losers' keys were not stored under any name.
    EXPECT_EQ(backend->count(), 1u);
}

TEST(KeychainReadingTest, OffMainReturnsValueOrError) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    auto store = std::make_shared<FileKeychain>(FileKeychain::Access::team, backend);
    // One store can serve as both current and legacy here, since the two names of an item differ.
    OrvanKeychain keychain(store, store, nullptr);
    const KeychainName name("svc", "acct", "");
    keychain.write(bytes("secret"), name);
    // The work captures plain pointers, so the keychain and the name must outlive the task. Both
    // are locals of this test, which waits for the result below.
    const OrvanKeychain* shared = &keychain;
    const KeychainName* key = &name;
    auto reading = KeychainReading::offMain([shared, key] { return shared->read(*key); });
    EXPECT_EQ(testing::runTask(std::move(reading)), bytes("secret"));
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    auto failing = KeychainReading::offMain([]() -> int { throw KeychainError::refused(); });
    EXPECT_THROW(testing::runTask(std::move(failing)), KeychainError);
}

}  // namespace
}  // namespace orvan

/*
 * Checks the item names, the outcome texts and the move history, first by calling record()
 * directly and at the end through a real keychain over an in-memory backend. The fixture gives
 * each test fresh in-memory defaults, a fixed time and a log sink that keeps what is written, so
 * both the stored entries and the log lines can be compared exactly. Nothing here goes through
 * KeychainVault::report(), which would write to the standard user defaults.
 */
#include "account/keychain/KeychainVault.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "base/Bytes.h"
#include "os/defaults/UserDefaults.h"
#include "os/keychain/InMemoryKeychainBackend.h"
#include "os/log/Log.h"

namespace orvan {
namespace {

// Keeps every log record in memory. The lock is needed because the concurrent test logs from four
// threads at once.
class CapturingSink : public LogSink {
public:
    void write(const LogRecord& record) override {
        std::lock_guard lock(mutex);
        records.push_back(record);
    }
    std::vector<LogRecord> keychainRecords() {
        std::lock_guard lock(mutex);
        std::vector<LogRecord> out;
        // Other categories are left out, so that a count of records speaks for the keychain log
        // alone.
        for (const auto& r : records)
            if (r.category == "keychain") out.push_back(r);
        return out;
    }
    std::mutex mutex;
    std::vector<LogRecord> records;
};

struct KeychainVaultTest : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    std::shared_ptr<LogSink> previous;
    TimePoint now = *tryParseRFC3339("2026-12-17T03:00:00Z");
    // Declared after the defaults it copies, as members are initialised in order of declaration.
    // The lambda reads the fixture's time at each call.
    KeychainMoveHistory history{defaults, "orvan.keychain.moves", [this] { return now; }};

    // The log sink is global to the process, so the one found here is kept and put back in
    // TearDown for later tests.
    void SetUp() override { previous = setLogSink(sink); }
    void TearDown() override { setLogSink(previous); }
};

TEST_F(KeychainVaultTest, NamesCarryTheEnvironmentSuffixAfterTheVersion) {
    const auto production = KeychainVault::itemName(KeychainVault::kDeviceBase, "token", OrvanEnvironment::production);
    EXPECT_EQ(production.service, "ai.tallwick.orvan.device.v2.production");
    EXPECT_EQ(production.legacyService, "ai.tallwick.orvan.device.production");
    EXPECT_EQ(production.account, "token");
    // Both of these have an empty suffix, so they share one set of item names and one history key.
    for (auto environment : {OrvanEnvironment::staging, OrvanEnvironment::local}) {
        const auto name = KeychainVault::itemName("ai.tallwick.orvan.recordings", "key", environment);
        EXPECT_EQ(name.service, "ai.tallwick.orvan.recordings.v2");
        EXPECT_EQ(name.legacyService, "ai.tallwick.orvan.recordings");
    }
    EXPECT_EQ(KeychainVault::movesKey(OrvanEnvironment::production), "orvan.keychain.moves.production");
    EXPECT_EQ(KeychainVault::movesKey(OrvanEnvironment::staging), "orvan.keychain.moves");
    // The build's own device items share the services and differ in the account.
    EXPECT_EQ(KeychainVault::deviceIdentity().account, "id");
    EXPECT_EQ(KeychainVault::deviceToken().account, "token");
    EXPECT_EQ(KeychainVault::deviceIdentity().service, KeychainVault::deviceToken().service);
}

TEST_F(KeychainVaultTest, ReportTexts) {
    EXPECT_EQ(KeychainVault::reportText(KeychainMove::moved(true)), "moved");
    EXPECT_EQ(KeychainVault::reportText(KeychainMove::moved(false)),
              "moved; the old item stays (its delete would have asked)");
    EXPECT_EQ(KeychainVault::reportText(KeychainMove::refused()),
              "unreadable without a dialog: treated as absent, the old item left as it is");
    EXPECT_EQ(KeychainVault::reportText(KeychainMove::newStore("rekeyed-1", NewStoreReason::keyMissing)),
              "new recordings store in Recordings/rekeyed-1 (no key for the files already there); the old store "
              "and the old item left as they are");
}

TEST_F(KeychainVaultTest, RecordsEachOutcomeOnceAndKeepsTheNewestFifty) {
    const auto name = KeychainVault::itemName(KeychainVault::kDeviceBase, "token", OrvanEnvironment::staging);
    history.record(name, KeychainMove::moved(true));
    // The same item and text again: record() returns before it logs, so the history and the sink
    // both stay at one.
    history.record(name, KeychainMove::moved(true));
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0], "2026-12-17T03:00:00Z ai.tallwick.orvan.device token: moved");
    ASSERT_EQ(sink->keychainRecords().size(), 1u);
    EXPECT_EQ(sink->keychainRecords()[0].message, "ai.tallwick.orvan.device token: moved");
    EXPECT_EQ(sink->keychainRecords()[0].level, LogLevel::notice);

    // Another outcome for the same item is recorded again.
    history.record(name, KeychainMove::refused());
    EXPECT_EQ(history.entries().size(), 2u);

    // Two entries are there already, so 51 more make 53 and the limit of 50 drops three: the two
    // for the token and then item0. That leaves item1 as the oldest and item50 as the newest.
    for (int i = 0; i < 51; ++i) {
        history.record(KeychainVault::itemName("base", "item" + std::to_string(i), OrvanEnvironment::staging),
                       KeychainMove::moved(true));
    }
    const auto entries = history.entries();
    ASSERT_EQ(entries.size(), KeychainMoveHistory::kLimit);
    EXPECT_TRUE(entries.front().ends_with(" base item1: moved"));
    EXPECT_TRUE(entries.back().ends_with(" base item50: moved"));

    // An unreadable history counts as empty.
    defaults->set("orvan.keychain.moves", 7);
    // The number stored above is not a list of strings, so entries() yields nothing, no earlier
    // entry matches, and the write replaces the number with a list of one.
    history.record(name, KeychainMove::moved(true));
    EXPECT_EQ(history.entries().size(), 1u);
}

TEST_F(KeychainVaultTest, ConcurrentReportsLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                // t * 10 + i gives each of the 40 reports its own account, 0 to 39, so none is
                // taken for a repeat. As 40 is below the limit of 50, nothing is trimmed either,
                // and a smaller count at the end can only mean a lost entry.
                history.record(KeychainVault::itemName("b", std::to_string(t * 10 + i), OrvanEnvironment::staging),
                               KeychainMove::moved(true));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(history.entries().size(), 40u);
}

// The shared keychain's move from a legacy name reaches the history once, and the secret never does.
TEST_F(KeychainVaultTest, AMoveFromTheLegacyNameIsRecordedWithoutTheSecret) {
    auto backend = std::make_shared<InMemoryKeychainBackend>();
    // Both keychains use one backend, so the current and the legacy item are told apart by service
    // name alone.
    auto keychain = std::make_shared<OrvanKeychain>(
        std::make_shared<FileKeychain>(FileKeychain::Access::team, backend),
        std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly, backend),
        [this](const KeychainName& n, const KeychainMove& m) { history.record(n, m); });
    const AccountVault vault{keychain,
                             KeychainVault::itemName(KeychainVault::kDeviceBase, "id", OrvanEnvironment::production),
                             KeychainVault::itemName(KeychainVault::kDeviceBase, "token", OrvanEnvironment::production)};
    // Only the legacy item exists at first, so the first read below has to move it.
    backend->write(vault.deviceToken.legacyService, "token", toBytes("secret-device-token"));

    EXPECT_EQ(vault.readDeviceToken(), "secret-device-token");
    // By now the item is under its current name, and this read must add no second entry.
    EXPECT_EQ(vault.readDeviceToken(), "secret-device-token");
    EXPECT_EQ(backend->read(vault.deviceToken.service, "token"), toBytes("secret-device-token"));
    EXPECT_EQ(backend->read(vault.deviceToken.legacyService, "token"), std::nullopt);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_TRUE(history.entries()[0].ends_with(" ai.tallwick.orvan.device.production token: moved"));
    // Looks through the records of all categories, not just the keychain's.
    for (const auto& record : sink->records) EXPECT_EQ(record.message.find("secret"), std::string::npos);
    // The identity's name stands in the token's place too. No item was stored under it, so the
    // read finds nothing under either service name and gives no value.
    const AccountVault identityOnly{keychain, vault.deviceIdentity, vault.deviceIdentity};
    EXPECT_EQ(identityOnly.readDeviceToken(), std::nullopt);
}

}  // namespace
}  // namespace orvan

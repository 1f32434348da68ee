/*
 * Runs the inbox against real folders in a temporary tree, with a real key pair for the receiver
 * and a clock set by hand. The fixture's stage and extract cover the ordinary path; tests that
 * need a progress callback, a cancellation or another key call the inbox directly. The stored
 * format is checked by deriving the item key here and opening the boxes without the inbox. Failure
 * tests damage or reseal the files of a staged item and then look at the error as well as at what
 * is left on disk. The last test uses a second process as the sender.
 */
#include "recordings/home/ShareInbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/Json.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/RecordingError.h"
#include "tests/support/TempTree.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using crypto::X25519PrivateKey;
using ErrorKind = RecordingError::Kind;

// The i / 4099 term keeps chunks from being alike. 262,144 is a multiple of 256, so i * 131 alone
// would repeat in each chunk; with the term, byte 0 of the first chunk is 0 and byte 0 of the
// second is 63. Chunks joined in the wrong order therefore show up in a comparison.
Bytes pattern(std::size_t size) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 131 + i / 4099) & 0xff);
    return data;
}

// Returns the kind of a RecordingError and none when the call succeeds. Other exceptions pass
// through and fail the test, so a FileError can't be mistaken for the expected refusal.
template <class Call>
std::optional<ErrorKind> recordingErrorOf(Call&& call) {
    try {
        call();
    } catch (const RecordingError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Members are initialised in the order they are declared, so the root path and the clock have to
// stand before the inbox, which takes both in its constructor. The tree comes first and is thus
// destroyed last.
struct Inbox : ::testing::Test {
    testing::TempTree tree;
    fs::path root = tree.root() / "group" / "inbox";
    ManualClock clock{WallTime(std::chrono::system_clock::now())};
    X25519PrivateKey receiver = X25519PrivateKey::generate();
    Identity alice{"alice", "W1"};
    Identity bob{"bob", "W1"};
    ShareInbox inbox{root, clock};

    ShareInbox::Destination to(std::optional<Identity> who) const { return {receiver.publicKey(), std::move(who)}; }

    // The same name is reused by default, which replaces the earlier source. That is harmless
    // because stage has read the whole file by the time it returns.
    fs::path source(const Bytes& data, std::string name = "source.bin") {
        const fs::path path = tree.root() / name;
        writeFileAtomic(path, data);
        return path;
    }
    UUID stage(const Bytes& data, std::optional<Identity> who = std::nullopt, std::string_view title = "Notes") {
        return inbox.stage(
            source(data), title, to(std::move(who)), [] { return false; }, [](auto, auto) {});
    }
    // A second extraction within one test needs another name: the first one leaves its file
    // behind, and extract refuses a target that exists.
    Bytes extract(const UUID& id, const Identity& who, std::string name = "out.bin") {
        const fs::path target = tree.root() / name;
        inbox.extract(id, receiver, who, target, [] { return false; });
        return readFile(target, 200'000'000);
    }
    fs::path ready(const UUID& id) const { return root / (id.uppercase() + ".ready"); }
    // The item key, derived as a receiver does, written out here apart from the inbox's own code.
    crypto::SymmetricKey itemKey(const UUID& id, const Bytes& ephemeral) const {
        return crypto::SymmetricKey(crypto::hkdfSHA256(receiver.sharedSecret(ephemeral), toBytes(id.uppercase()),
                                                       toBytes("parvels-share-v1"), 32));
    }
    // Reseals the item's description after `change`, as a sender with the receiver's public key could.
    void rewriteDescription(const UUID& id, const std::function<void(nlohmann::json&)>& change) const {
        const fs::path file = ready(id) / "envelope.json";
        nlohmann::json envelope = parseJson(readFile(file, 1 << 20));
        const Bytes ephemeral = *base64Decode(envelope.at("ephemeral").get<std::string>());
        const auto key = itemKey(id, ephemeral);
        // Takes the id of the folder, not the one in the changed description. A description with a
        // foreign id therefore still authenticates and gets as far as the inbox's own comparison
        // of ids.
        const Bytes aad = toBytes(id.uppercase() + ":-1");
        nlohmann::json item =
            parseJson(crypto::openAESGCM(key, *base64Decode(envelope.at("metadata").get<std::string>()), aad));
        change(item);
        envelope["metadata"] = base64Encode(crypto::sealAESGCM(key, toBytes(item.dump()), aad));
        writeFileAtomic(file, envelope.dump());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to compare with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Inbox, StagedItemsExtractToTheSameBytesInSealedChunksOfAtMost256KiB) {
    struct Case {
        std::size_t size;
        std::vector<std::uintmax_t> chunkFiles;
    };
    // Sealing adds 28 bytes to each chunk, so 1 byte becomes a file of 29. A full chunk of 262,144
    // becomes 262,172, and one byte more starts a second file of 29.
    for (const Case& c : {Case{1, {29}}, Case{262'144, {262'172}}, Case{262'145, {262'172, 29}}}) {
        SCOPED_TRACE(c.size);
        const Bytes data = pattern(c.size);
        std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> calls;
        const UUID id = inbox.stage(
            source(data), "Notes", to(alice), [] { return false; },
            [&](std::int64_t done, std::optional<std::int64_t> size) { calls.emplace_back(done, size); });
        const auto size = static_cast<std::int64_t>(c.size);
        EXPECT_EQ(calls.front(), std::make_pair(std::int64_t{0}, std::optional(size)));
        EXPECT_EQ(calls.back(), std::make_pair(size, std::optional(size)));
        // One call with 0 before the first chunk and one after each chunk: two calls for the
        // single-chunk sizes, three for 262,145.
        EXPECT_EQ(calls.size(), c.chunkFiles.size() + 1);

        EXPECT_FALSE(fs::exists(root / (id.uppercase() + ".partial")));
        for (std::size_t i = 0; i < c.chunkFiles.size(); ++i) {
            EXPECT_EQ(fs::file_size(ready(id) / (std::to_string(i) + ".sealed")), c.chunkFiles[i]);
        }
        // There must be no file after the last one; for a source of exactly one chunk this rules
        // out an empty chunk at the end.
        EXPECT_FALSE(fs::exists(ready(id) / (std::to_string(c.chunkFiles.size()) + ".sealed")));
        EXPECT_EQ(permissions(ready(id)), 0700u);
        EXPECT_EQ(permissions(ready(id) / "0.sealed"), 0600u);

        const auto listing = inbox.list(receiver, alice);
        // Looked up by id, so the check does not depend on the order of the listing.
        const auto found =
            std::find_if(listing.items.begin(), listing.items.end(), [&](const auto& item) { return item.id == id; });
        ASSERT_NE(found, listing.items.end());
        EXPECT_EQ(*found, (ShareInbox::Item{id, alice, "Notes", static_cast<std::int64_t>(c.chunkFiles.size()), size}));
        EXPECT_EQ(extract(id, alice, "out-" + std::to_string(c.size)), data);
        // Extracted files are private to the user, just like the sealed ones.
        EXPECT_EQ(permissions(tree.root() / ("out-" + std::to_string(c.size))), 0600u);
        EXPECT_TRUE(fs::exists(ready(id)));  // stays until removed
        inbox.remove(id);
        EXPECT_FALSE(fs::exists(ready(id)));
    }
    EXPECT_EQ(permissions(root), 0700u);
}

// The files are read here with the wire format written out independently: the key from HKDF over the X25519
// secret, salted with the upper-case id, and every box bound to "ID:index".
TEST_F(Inbox, EnvelopeAndChunksFollowTheWireFormat) {
    // 300,000 bytes are one full chunk and 37,856 more, hence the 2 chunks in the expected
    // description.
    const Bytes data = pattern(300'000);
    const UUID id = stage(data, std::nullopt, "Plan");
    const nlohmann::json envelope = parseJson(readFile(ready(id) / "envelope.json", 1 << 20));
    const Bytes ephemeral = *base64Decode(envelope.at("ephemeral").get<std::string>());
    const Bytes metadata = *base64Decode(envelope.at("metadata").get<std::string>());
    const std::string upper = id.uppercase();
    const crypto::SymmetricKey key = itemKey(id, ephemeral);
    const auto aad = [&](int index) { return toBytes(upper + ":" + std::to_string(index)); };

    const nlohmann::json item = parseJson(crypto::openAESGCM(key, metadata, aad(-1)));
    // Comparing the whole object also rules out additional keys. Both sides are plain json here,
    // so the order of the keys plays no part.
    EXPECT_EQ(item, nlohmann::json::parse(R"({"id":")" + upper + R"(","title":"Plan","chunks":2,"byteCount":300000})"));
    EXPECT_FALSE(item.contains("identity"));

    // The file named 0 opens under index 0 and the file named 1 under index 1; joined in that
    // order they give the source back.
    Bytes joined = crypto::openAESGCM(key, readFile(ready(id) / "0.sealed", 1 << 20), aad(0));
    const Bytes second = crypto::openAESGCM(key, readFile(ready(id) / "1.sealed", 1 << 20), aad(1));
    joined.insert(joined.end(), second.begin(), second.end());
    EXPECT_EQ(joined, data);
    // A chunk under another index, or the description under a chunk's, does not open.
    EXPECT_THROW(crypto::openAESGCM(key, readFile(ready(id) / "0.sealed", 1 << 20), aad(1)), crypto::CryptoError);
    EXPECT_THROW(crypto::openAESGCM(key, metadata, aad(0)), crypto::CryptoError);
}

TEST_F(Inbox, StagingRefusesEmptyOversizedAndCancelledSourcesAndLeavesNothing) {
    // Sparse: 100,000,001 bytes of zeros cost no disk.
    const fs::path big = tree.root() / "big.bin";
    { std::ofstream(big, std::ios::binary); }
    // One byte over the limit. 381 full chunks hold 99,876,864 bytes, and the last read of 123,137
    // brings the total to 100,000,001, which is refused before that chunk is sealed.
    fs::resize_file(big, 100'000'001);
    std::int64_t lastProgress = -1;
    EXPECT_EQ(recordingErrorOf([&] {
                  inbox.stage(
                      big, "Big", to(alice), [] { return false; },
                      [&](std::int64_t done, auto) { lastProgress = done; });
              }),
              ErrorKind::invalidRange);
    EXPECT_EQ(lastProgress, 381 * std::int64_t{262'144});  // 381 chunks were written before the refusal

    // The source file exists but is empty: the first read returns 0, the loop ends, and the check
    // on the total refuses it.
    EXPECT_EQ(recordingErrorOf([&] { stage({}); }), ErrorKind::invalidRange);

    int polls = 0;
    std::vector<std::int64_t> progress;
    // The first poll already answers yes. It comes after the first read and before the sealing, so
    // the only progress reported is the 0 from before the loop.
    EXPECT_THROW(inbox.stage(
                     source(pattern(10)), "X", to(alice), [&] { return ++polls > 0; },
                     [&](std::int64_t done, auto) { progress.push_back(done); }),
                 CancellationError);
    EXPECT_EQ(progress, std::vector<std::int64_t>{0});

    // A cancellation seen only after the last chunk is a refusal of the range.
    polls = 0;
    // Ten bytes take a single poll inside the loop, which answers no; the second poll comes after
    // the loop and answers yes.
    EXPECT_EQ(recordingErrorOf([&] {
                  inbox.stage(
                      source(pattern(10)), "X", to(alice), [&] { return ++polls > 1; }, [](auto, auto) {});
              }),
              ErrorKind::invalidRange);

    // Without a destination argument the published one is read; there is none yet.
    EXPECT_THROW(inbox.stage(
                     source(pattern(10)), "X", std::nullopt, [] { return false; }, [](auto, auto) {}),
                 FileError);
    // Refused stagings have removed their partial folders, and the one without a destination
    // failed before making any.
    EXPECT_TRUE(entries().empty());
}

TEST_F(Inbox, TheRootHoldsAtMostTwentyReadyAndPartialEntries) {
    // i runs from 0 to 18, which gives ten ".partial" and nine ".ready" folders. None has a UUID
    // for a name, so counting goes by the extension alone.
    for (int i = 0; i < 19; ++i)
        fs::create_directory(root / ("x" + std::to_string(i) + (i % 2 ? ".ready" : ".partial")));
    // Neither this entry nor the destination's file, written next, takes up one of the twenty
    // places.
    fs::create_directory(root / "other.txt");
    inbox.setDestination(to(std::nullopt));
    EXPECT_EQ(inbox.destination(), to(std::nullopt));
    // Passing no destination makes stage read the published one. 19 entries are counted, so this
    // item just fits; the next call counts 20 and is refused.
    const UUID twentieth = inbox.stage(
        source(pattern(5)), "20", std::nullopt, [] { return false; }, [](auto, auto) {});
    EXPECT_EQ(recordingErrorOf([&] { stage(pattern(5)); }), ErrorKind::lowStorage);
    EXPECT_EQ(entries().size(), 22u);  // the 19, the other file, the destination and the 20th item
    inbox.remove(twentieth);
    // With the twentieth item removed the count is back at 19, so there is room again.
    EXPECT_NO_THROW(stage(pattern(5)));
}

TEST_F(Inbox, TitlesKeepTheirFirst160Characters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, many scalars
    const UUID longTitle = stage(pattern(3), std::nullopt, std::string(200, 'a'));
    // 159 letters and the family make 160 characters, so the family is kept whole and "tail" is
    // cut. Counting bytes or scalars instead would have cut through the family.
    const UUID emoji = stage(pattern(3), std::nullopt, std::string(159, 'b') + family + "tail");
    // Keyed by id, because the listing follows the folder's order and not the order of staging.
    std::map<UUID, std::string> titles;
    for (const auto& item : inbox.list(receiver, alice).items) titles[item.id] = item.title;
    EXPECT_EQ(titles[longTitle], std::string(160, 'a'));
    EXPECT_EQ(titles[emoji], std::string(159, 'b') + family);
}

TEST_F(Inbox, ListingOffersItemsToTheirIdentityAndReportsItemsThatDoNotOpen) {
    const UUID forAlice = stage(pattern(4), alice);
    const UUID forAnyone = stage(pattern(4));
    const auto foreignKey = X25519PrivateKey::generate();
    // Sealed for another public key, so this receiver derives a different item key and the
    // description does not authenticate.
    const UUID foreign = inbox.stage(
        source(pattern(4)), "F", ShareInbox::Destination{foreignKey.publicKey(), {}}, [] { return false; },
        [](auto, auto) {});
    // These two must show up nowhere: the first has the right extension but no UUID for a name,
    // the second has a UUID but was never handed over.
    fs::create_directory(root / "not-a-uuid.ready");
    fs::create_directory(root / (UUID::random().uppercase() + ".partial"));
    // A byte count the chunks do not hold passes the listing and fails the extraction; the other checks fail
    // the opening.
    const UUID wrongCount = stage(pattern(4));
    // 5 lies within the allowed range, so open accepts it although the single chunk holds 4 bytes;
    // the sum is only formed during an extraction.
    rewriteDescription(wrongCount, [](nlohmann::json& item) { item["byteCount"] = 5; });
    const UUID tooManyChunks = stage(pattern(4));
    // One more than the 382 chunks allowed.
    rewriteDescription(tooManyChunks, [](nlohmann::json& item) { item["chunks"] = 383; });
    const UUID otherID = stage(pattern(4));
    // The box stays bound to the folder's id, so it decrypts; the refusal comes from comparing the
    // id inside with the folder's.
    rewriteDescription(otherID, [](nlohmann::json& item) { item["id"] = UUID::random().uppercase(); });
    const UUID badType = stage(pattern(4));
    // Valid JSON but not an integer, so the description fails while it is being decoded.
    rewriteDescription(badType, [](nlohmann::json& item) { item["chunks"] = 1.5; });
    const UUID tampered = stage(pattern(4));
    {
        Bytes envelope = readFile(ready(tampered) / "envelope.json", 1 << 20);
        envelope[envelope.size() - 5] ^= 1;  // inside the sealed description's base64
        writeFileAtomic(ready(tampered) / "envelope.json", envelope);
    }

    const auto ids = [](const std::vector<ShareInbox::Item>& items) {
        std::set<UUID> out;
        for (const auto& item : items) out.insert(item.id);
        return out;
    };
    const auto forA = inbox.list(receiver, alice);
    const auto forB = inbox.list(receiver, bob);
    EXPECT_EQ(ids(forA.items), (std::set<UUID>{forAlice, forAnyone, wrongCount}));
    // Alice's item is missing from Bob's items and, as the checks below show, is not reported to
    // him as unreadable either.
    EXPECT_EQ(ids(forB.items), (std::set<UUID>{forAnyone, wrongCount}));
    const std::set<UUID> unreadable{foreign, tampered, tooManyChunks, otherID, badType};
    // Whether an item opens depends on the key and the item, not on the identity asking, so both
    // listings report the same set.
    EXPECT_EQ(std::set<UUID>(forA.unreadable.begin(), forA.unreadable.end()), unreadable);
    EXPECT_EQ(std::set<UUID>(forB.unreadable.begin(), forB.unreadable.end()), unreadable);
    EXPECT_EQ(recordingErrorOf([&] { extract(wrongCount, alice); }), ErrorKind::corruptAudio);
    // The target had been created by then: the count is checked after the chunks are written, and
    // the failure takes the file away again.
    EXPECT_FALSE(fs::exists(tree.root() / "out.bin"));
    // This one fails in open, before any target is made.
    EXPECT_EQ(recordingErrorOf([&] { extract(tooManyChunks, alice); }), ErrorKind::corruptAudio);
    // Workspaces compare exactly here: another case is another identity. The failed extraction above claimed
    // the item with the wrong count for Alice.
    EXPECT_EQ(ids(inbox.list(receiver, Identity{"alice", "w1"}).items), (std::set<UUID>{forAnyone}));

    // Removal needs only the id, so items that can't be opened can still be cleared away.
    for (const UUID& id : unreadable) inbox.remove(id);
    EXPECT_TRUE(inbox.list(receiver, alice).unreadable.empty());
    // Already removed in the loop above; a second removal is an error and not a silent success.
    EXPECT_THROW(inbox.remove(foreign), FileError);
    EXPECT_EQ(
        recordingErrorOf([&] { inbox.extract(forAlice, receiver, bob, tree.root() / "b", [] { return false; }); }),
        ErrorKind::unauthorized);
    // The identity is checked before the target is created, so there is nothing to clean up.
    EXPECT_FALSE(fs::exists(tree.root() / "b"));
}

TEST_F(Inbox, TheFirstExtractionClaimsAnItemWithoutIdentity) {
    const Bytes data = pattern(70'000);
    const UUID id = stage(data);
    const Bytes before = readFile(ready(id) / "envelope.json", 1 << 20);
    EXPECT_EQ(extract(id, alice, "a1"), data);
    // The first extraction has sealed the description again, now with an identity, and written a
    // new envelope.
    EXPECT_NE(readFile(ready(id) / "envelope.json", 1 << 20), before);

    EXPECT_TRUE(inbox.list(receiver, bob).items.empty());
    EXPECT_EQ(recordingErrorOf([&] { extract(id, bob, "b1"); }), ErrorKind::unauthorized);
    // Extracting once more shows that the claim kept the item key: the chunks were not touched and
    // still open under the rewritten envelope.
    EXPECT_EQ(extract(id, alice, "a2"), data);
    EXPECT_EQ(inbox.list(receiver, alice).items.at(0).identity, alice);

    // The claim stays even when the extraction then fails.
    const UUID other = stage(data);
    const fs::path taken = tree.write("taken", "keep me");
    // Bob's identity is written into the envelope before the target is found to be taken, so the
    // refusal does not undo the claim.
    EXPECT_EQ(recordingErrorOf([&] { inbox.extract(other, receiver, bob, taken, [] { return false; }); }),
              ErrorKind::invalidTransition);
    EXPECT_EQ(readTextFile(taken, 100), "keep me");
    EXPECT_EQ(recordingErrorOf([&] { extract(other, alice, "a3"); }), ErrorKind::unauthorized);
}

TEST_F(Inbox, AFailedExtractionRemovesTheTargetAndKeepsTheItem) {
    // Exactly three full chunks, so the damaged files 0, 1 and 2 below all exist.
    const Bytes data = pattern(3 * 262'144);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::function<bool()> canceled = [] { return false; };
    };
    // The failures come at different points. The cancellation is noticed before the first chunk,
    // when the target exists but is empty. "missing" and "short" fail at the second chunk and
    // "oversized" at the third, when plaintext has already been written. "swapped" fails at the
    // first.
    const std::vector<Case> cases = {
        {"cancelled", [](const fs::path&) {}, [] { return true; }},
        {"missing", [](const fs::path& item) { fs::remove(item / "1.sealed"); }},
        {"swapped",
         [](const fs::path& item) {
             // Both files stay intact and only trade names, so the refusal comes from the index
             // each box is bound to.
             fs::rename(item / "0.sealed", item / "t");
             fs::rename(item / "1.sealed", item / "0.sealed");
             fs::rename(item / "t", item / "1.sealed");
         }},
        {"oversized",
         [](const fs::path& item) {
             Bytes chunk = readFile(item / "2.sealed", 1 << 20);
             // A full chunk's file has 262,172 bytes; one more makes 262,173, which is refused on
             // its size before the cipher sees it.
             chunk.push_back(0);
             writeFileAtomic(item / "2.sealed", chunk);
         }},
        {"short", [](const fs::path& item) { writeFileAtomic(item / "1.sealed", Bytes(27, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UUID id = stage(data, alice);
        c.damage(ready(id));
        const fs::path target = tree.root() / ("out-" + c.name);
        // Stays empty if nothing is thrown, which matches none of the expected words and so fails
        // the comparison.
        std::string failure;
        try {
            inbox.extract(id, receiver, alice, target, c.canceled);
        } catch (const CancellationError&) {
            failure = "cancelled";
        } catch (const RecordingError& error) {
            failure = std::string(toString(error.kind()));
        } catch (const crypto::CryptoError& error) {
            failure = error.kind() == crypto::CryptoError::Kind::authenticationFailed ? "authentication" : "input";
        } catch (const FileError&) {
            failure = "file";
        }
        // 27 bytes are fewer than the 28 that sealing adds, so "short" is reported as bad input,
        // whereas "swapped" has a proper size and fails authentication.
        const std::map<std::string, std::string> expected = {{"cancelled", "cancelled"},
                                                             {"missing", "file"},
                                                             {"swapped", "authentication"},
                                                             {"oversized", "corruptAudio"},
                                                             {"short", "input"}};
        EXPECT_EQ(failure, expected.at(c.name));
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::exists(ready(id) / "envelope.json"));
    }
}

TEST_F(Inbox, OpeningSweepsPartialItemsOlderThanADayOnly) {
    const WallTime now = clock.wallNow();
    // The ages lie one second on either side of the limit of 86,400. A ready item stays however
    // old it is, and a partial one without a known time stays as well.
    std::map<std::string, std::optional<WallTime>> born = {
        {"A.partial", now - std::chrono::seconds(86'401)}, {"B.partial", now - std::chrono::seconds(86'399)},
        {"C.ready", now - std::chrono::hours(24 * 30)},    {"D.partial", std::nullopt},
        {"E.partial", now - std::chrono::hours(48)},  // a file, swept like a folder
    };
    for (const auto& [name, time] : born) {
        if (name == "E.partial") {
            tree.write("group/inbox/E.partial", "x");
        } else {
            fs::create_directories(root / name / "inner");
        }
    }
    // The ages come from this map instead of the file system, where a program can't simply set a
    // birth time.
    const ShareInbox reopened(root, clock, [&](const fs::path& path) { return born.at(path.filename().string()); });
    // A.partial went with the folder inside it, and E.partial although it is a plain file.
    EXPECT_EQ(entries(), (std::vector<std::string>{"B.partial", "C.ready", "D.partial"}));

    // B.partial and D.partial are still there, so the function is called and its error leaves the
    // constructor.
    EXPECT_THROW(
        ShareInbox(root, clock,
                   [](const fs::path& path) -> std::optional<WallTime> { throw FileError("statx", path, EIO); }),
        FileError);
    // An entry handed over between the listing and the look at its times is no failure.
    EXPECT_EQ(ShareInbox::creationTime(root / "gone.partial"), std::nullopt);
    EXPECT_TRUE(ShareInbox::creationTime(root / "B.partial").has_value());
    // A root that is a symbolic link is not followed.
    fs::create_symlink(root, tree.root() / "link");
    // The link leads to a valid private root, so the refusal is due to the link itself.
    EXPECT_THROW(ShareInbox(tree.root() / "link", clock), FileError);
}

// A sender in another process: the receiver lists while it stages, sees only whole items, and a sender killed
// in the middle of an item leaves a ".partial" that an opening a day later sweeps.
TEST_F(Inbox, ASenderKilledMidItemLeavesOnlyAPartialThatIsSweptADayLater) {
    // The first item is meant to be completed, the second to be cut off after two of its eight
    // chunks.
    const fs::path whole = source(pattern(4 * 262'144), "whole.bin");
    const fs::path endless = source(pattern(8 * 262'144), "endless.bin");
    // The pipe tells the parent that the child has got to the middle of the second item, so the
    // kill does not depend on timing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The child must not return into the test runner. Exceptions are swallowed, and it leaves
        // through _exit, which runs no destructors, so the child can't delete the temporary tree
        // the parent still uses.
        try {
            inbox.stage(
                whole, "Whole", to(alice), [] { return false; }, [](auto, auto) {});
            inbox.stage(
                endless, "Cut", to(alice), [] { return false; },
                [&](std::int64_t done, auto) {
                    // Progress is reported after a chunk has been put in place, so at this point
                    // 0.sealed and 1.sealed exist under their final names.
                    if (done == 2 * 262'144) {
                        const char byte = 1;
                        (void)!::write(ready[1], &byte, 1);
                        // Waits inside the callback, which keeps stage from reaching its cleanup
                        // or the envelope until the kill.
                        for (;;) ::pause();
                    }
                });
        } catch (...) {}
        ::_exit(1);
    }
    ::close(ready[1]);
    bool sawWhole = false;
    // Lists again and again while the child is staging, with a bound so that it can't run forever.
    // A half-written item would show up as unreadable and end the test.
    for (int i = 0; i < 100'000 && !sawWhole; ++i) {
        const auto listing = inbox.list(receiver, alice);
        ASSERT_TRUE(listing.unreadable.empty());
        sawWhole = !listing.items.empty();
    }
    char byte = 0;
    // Blocks until the child has reported. The parent has closed its own writing end, so if the
    // child ends early the read returns 0 and the assertion fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waits until the child is gone, so nothing changes in the folder during the checks that
    // follow.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const auto listing = inbox.list(receiver, alice);
    ASSERT_EQ(listing.items.size(), 1u);
    EXPECT_EQ(listing.items[0].title, "Whole");
    // The finished item is complete and usable, although its sender was killed later.
    EXPECT_EQ(extract(listing.items[0].id, alice), pattern(4 * 262'144));
    std::vector<std::string> partial;
    for (const auto& name : entries()) {
        if (fs::path(name).extension() == ".partial") partial.push_back(name);
    }
    ASSERT_EQ(partial.size(), 1u);
    // The second chunk is there and the envelope is not, which is how a folder looks when the
    // sender stops between the two steps.
    EXPECT_TRUE(fs::exists(root / partial[0] / "1.sealed"));
    EXPECT_FALSE(fs::exists(root / partial[0] / "envelope.json"));

    { const ShareInbox sameDay(root, clock); }
    // By the fixture's clock the partial folder is not yet a day old, so opening the inbox leaves
    // it alone.
    EXPECT_TRUE(fs::exists(root / partial[0]));
    // The clock stood still at the time the fixture was made, and the folder was created shortly
    // after. The two additional seconds make up for that, so that its age exceeds a day.
    clock.advance(std::chrono::hours(24) + std::chrono::seconds(2));
    { const ShareInbox nextDay(root, clock); }
    EXPECT_FALSE(fs::exists(root / partial[0]));
    // The sweep took the partial folder only; the ready item is still listed.
    EXPECT_EQ(inbox.list(receiver, alice).items.size(), 1u);
}

}  // namespace
}  // namespace orvan

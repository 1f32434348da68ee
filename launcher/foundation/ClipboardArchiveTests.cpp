/*
 * Tests the clipboard history on three levels: the retention rule and the index encoding as plain
 * functions, and a real archive working in a temporary folder. The fixture finishes one archive
 * call on its loop, then compares the returned list with what the index and the PNG files hold.
 * Time comes from a manual clock or is passed in, so an age can be set to the exact second. An
 * archive reads its index on its first call, so files seeded for a test must be in place before
 * that; reopen() gives a fresh archive that reads the folder again.
 */
#include "launcher/foundation/ClipboardArchive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Async.h"
#include "base/async/BlockingGuard.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using Kind = ClipboardRecord::Kind;

// 64 bits wide, so that products with it have the type of byteCount and can share a braced list
// with std::int64_t{1}.
constexpr std::int64_t kMiB = 1024 * 1024;

// The number as 64 lower-case hex digits padded with zeros, the form hasSafeID() accepts:
// idFor(10) ends in "0a". The buffer has one more place for the terminator.
std::string idFor(unsigned n) {
    char buffer[65];
    std::snprintf(buffer, sizeof buffer, "%064x", n);
    return buffer;
}

// The byte count is stated, not measured from the text, so a test can claim 20 MiB without
// allocating it. The same arguments give equal records, which lets a test rebuild the record it
// expects.
ClipboardRecord textItem(unsigned n, TimePoint copiedAt, std::int64_t byteCount = 5) {
    return ClipboardRecord{idFor(n), Kind::text, "text " + std::to_string(n), byteCount, std::nullopt, std::nullopt,
                           "Notes",  copiedAt};
}

// The default count of 4 is not the 5 bytes pngBytes() gives; tests that add the two together
// expect the item to be stored all the same.
ClipboardRecord imageItem(unsigned n, TimePoint copiedAt, std::int64_t byteCount = 4) {
    return ClipboardRecord{idFor(n), Kind::image, std::nullopt, byteCount, 640, 480, "Preview", copiedAt};
}

// Starts like a PNG but holds no picture. The last byte tells one file's contents from another's.
Bytes pngBytes(std::uint8_t fill) { return Bytes{0x89, 'P', 'N', 'G', fill}; }

// Keeps the order, so comparing ids checks the sorting as well as which items are there.
std::vector<std::string> idsOf(const std::vector<ClipboardRecord>& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.id);
    return ids;
}

class ClipboardArchiveTest : public ::testing::Test {
protected:
    // Drives one call to its end before returning. An error the call ends with is thrown from
    // here, which the EXPECT_THROW checks rely on.
    template <class T>
    T run(Task<T> task) {
        return testing::runTask(loop, std::move(task));
    }

    TimePoint now() const { return clock.wallNow(); }
    // Counts back from the manual clock, so ago(10) is the same instant each time until a test
    // advances the clock. Parts of a microsecond are cut off.
    TimePoint ago(double secondsBack) const {
        return now() - std::chrono::microseconds(static_cast<std::int64_t>(secondsBack * 1e6));
    }

    std::vector<ClipboardRecord> load() { return run(archive->load(now())); }
    std::vector<ClipboardRecord> add(ClipboardRecord record, std::optional<Bytes> png = std::nullopt) {
        return run(archive->add(std::move(record), std::move(png)));
    }

    fs::path indexPath() const { return dir / "history.json"; }
    fs::path pngPath(unsigned n) const { return dir / (idFor(n) + ".png"); }
    // The test's own look at the disk, on the loop's thread.
    std::string indexText() const {
        AllowBlocking checking;
        return readTextFile(indexPath(), 1 << 20);
    }
    Bytes onDisk(const fs::path& path) const {
        AllowBlocking checking;
        return readFile(path, 100);
    }
    // Reads the file, not the archive's list in memory, so a change that never reached the disk
    // shows up as a difference.
    std::vector<ClipboardRecord> diskIndex() const {
        AllowBlocking checking;
        return ClipboardArchive::decodeIndex(readFile(indexPath(), 1 << 20));
    }
    // Puts an index and PNG files into the folder as an earlier run would have left them.
    void seed(const std::vector<ClipboardRecord>& records, const std::vector<unsigned>& pngs = {}) {
        // The folder has to exist before the files are written, since no archive call has made it
        // yet. An image record whose number is not in `pngs` is left without its file.
        createPrivateDirectory(dir);
        writeFileAtomic(indexPath(), ClipboardArchive::encodeIndex(records));
        for (unsigned n : pngs) writeFileAtomic(pngPath(n), pngBytes(static_cast<std::uint8_t>(n)));
    }
    // The new archive starts unloaded on the same folder. run() has waited for the earlier calls,
    // so none is still using the archive destroyed here.
    void reopen() { archive = std::make_unique<ClipboardArchive>(dir, clock); }

    // The order of these members matters: the archive is built last, from the folder path and the
    // clock, and destroyed first, while both still exist.
    TemporaryDirectory tmp;
    // Neither of the two inner folders exists at the start, so the first load has to create the
    // parent too.
    fs::path dir = tmp.path() / "support" / "Clipboard";
    ManualClock clock{fromReferenceSeconds(700'000'000)};
    RunLoop loop;
    std::unique_ptr<ClipboardArchive> archive = std::make_unique<ClipboardArchive>(dir, clock);
};

// ---- Retention ----

TEST(ClipboardRetentionTest, AgeAndItemSizeLimits) {
    const TimePoint now = fromReferenceSeconds(700'000'000);
    // 30 × 86,400 seconds, written out so that a changed limit in the archive fails this test.
    const TimePoint cutoff = now - std::chrono::seconds(2'592'000);
    const std::vector<ClipboardRecord> records = {
        textItem(1, cutoff),                                   // exactly 30 days: kept
        textItem(2, cutoff - std::chrono::seconds(1)),         // a second older: dropped
        textItem(3, now, ClipboardArchive::maximumItemBytes),  // exactly 20 MiB: kept
        textItem(4, now, ClipboardArchive::maximumItemBytes + 1),
        textItem(5, now, -1),
    };
    // Item 1 is first in the input and last in the result, so the sorting is checked too. Item 4
    // is one byte over the limit and item 5 has a negative size.
    EXPECT_EQ(idsOf(ClipboardArchive::retained(records, now)), (std::vector{idFor(3), idFor(1)}));
}

TEST(ClipboardRetentionTest, TotalSizeSkipsWhatDoesNotFitAndKeepsSmallerOlderItems) {
    const TimePoint now = fromReferenceSeconds(700'000'000);
    std::vector<ClipboardRecord> records;
    unsigned n = 1;
    // Newest first: 4 × 20 MiB (80), 15 MiB (95), 20 MiB (would be 115: skipped), 5 MiB (exactly 100), 1 byte.
    for (std::int64_t size :
         {20 * kMiB, 20 * kMiB, 20 * kMiB, 20 * kMiB, 15 * kMiB, 20 * kMiB, 5 * kMiB, std::int64_t{1}}) {
        // Each item is a second older than the one before, so the sizes are weighed in the order
        // they are listed.
        records.push_back(textItem(n, now - std::chrono::seconds(n), size));
        ++n;
    }
    // Skipping item 6 does not end the walk. With item 7 the total is 80 + 15 + 5 = 100 MiB, which
    // is still allowed, so the single byte of item 8 is one too many.
    EXPECT_EQ(idsOf(ClipboardArchive::retained(records, now)),
              (std::vector{idFor(1), idFor(2), idFor(3), idFor(4), idFor(5), idFor(7)}));
}

TEST(ClipboardRetentionTest, ItemsOverTheItemLimitNeverCountTowardsTheTotal) {
    // Newest-first sizes of 60, 50 and 10 MiB: the first two are over the 20 MiB item limit on their own.
    const TimePoint now = fromReferenceSeconds(700'000'000);
    const std::vector<ClipboardRecord> records = {
        textItem(1, now, 60 * kMiB),
        textItem(2, now - std::chrono::seconds(1), 50 * kMiB),
        textItem(3, now - std::chrono::seconds(2), 10 * kMiB),
    };
    // Had the two refused items been counted, the total would stand at 110 MiB and item 3 would be
    // dropped as well.
    EXPECT_EQ(idsOf(ClipboardArchive::retained(records, now)), (std::vector{idFor(3)}));
}

TEST(ClipboardRetentionTest, CountDuplicatesAndTies) {
    const TimePoint now = fromReferenceSeconds(700'000'000);
    std::vector<ClipboardRecord> many;
    // Ids 0 to 200, each a second older than the last: item 200 is the oldest and the one that has
    // to go, which leaves 199 at the end.
    for (unsigned i = 0; i < 201; ++i) many.push_back(textItem(i, now - std::chrono::seconds(i)));
    const auto kept = ClipboardArchive::retained(many, now);
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.back().id, idFor(199));

    auto older = textItem(1, now - std::chrono::seconds(5));
    older.source = "older";
    const auto newer = textItem(1, now);
    // The older record comes first in the input, so it is the date and not the position that
    // decides which duplicate stays.
    EXPECT_EQ(ClipboardArchive::retained({older, newer}, now), std::vector{newer});

    // Equal dates keep their order.
    EXPECT_EQ(idsOf(ClipboardArchive::retained({textItem(7, now), textItem(3, now), textItem(5, now)}, now)),
              (std::vector{idFor(7), idFor(3), idFor(5)}));
}

// ---- The index bytes ----

// The index is written without a JSON tree; it must stay byte for byte what the record's JSON object gives.
TEST(ClipboardIndexTest, EncodingMatchesTheRecordObjectsWrittenAsJSON) {
    std::string controls;
    // All 32 control characters, NUL included, because they are appended one char at a time. JSON
    // does not allow them unescaped in a string.
    for (char c = 0; c < 0x20; ++c) controls += c;
    const TimePoint base = fromReferenceSeconds(700'000'000);
    // Negative sizes are here although retention would drop them: the encoder takes a record as it
    // is. Some records have a width without a height or the reverse, since the two fields are
    // optional on their own.
    std::vector<ClipboardRecord> records = {
        textItem(1, base),
        ClipboardRecord{idFor(2), Kind::text, "quote \" backslash \\ slash / del \x7f " + controls, 9, std::nullopt,
                        std::nullopt, "Terminal \"dev\"", base + std::chrono::microseconds(123'457)},
        ClipboardRecord{idFor(3), Kind::text, "caf\u00e9 \U0001F600 \u2028 \uFEFF", 14, std::nullopt, std::nullopt,
                        "Z\u00fcrich", fromReferenceSeconds(-1.5)},
        ClipboardRecord{idFor(4), Kind::image, std::nullopt, -3, 0, -1, "", fromReferenceSeconds(0)},
        ClipboardRecord{idFor(5), Kind::text, "", 0, 7, std::nullopt, "x", fromReferenceSeconds(1e12)},
        ClipboardRecord{idFor(6), Kind::text, std::string(""), std::numeric_limits<std::int64_t>::min(), std::nullopt,
                        std::numeric_limits<std::int64_t>::max(), "s", base + std::chrono::microseconds(1)},
    };
    // Long text with every kind of special byte at every offset within a 16-byte block.
    const std::vector<std::string> specials{"\"", "\\", "\n", "\x01", "\x1f", "\u00e9", "\U0001F600"};
    std::string longText;
    // Runs of 0 to 16 letters, each followed by one special: k = 0 gives a quote alone, k = 1 "a"
    // and a backslash, k = 18 "a" and byte 0x1F. As 17 and 7 share no factor, no pairing repeats
    // within the 70 rounds.
    for (std::size_t k = 0; k < 70; ++k) {
        longText += std::string("abcdefghijklmnopq").substr(0, k % 17) + specials[k % 7];
    }
    records.push_back(ClipboardRecord{idFor(8), Kind::text, longText, 1, std::nullopt, std::nullopt, "long", base});
    // Marks where the well-formed records end. Those added after this are compared with the JSON
    // writer's output but not expected to survive a round trip.
    const std::size_t valid = records.size();
    // Text that is not UTF-8: a stray continuation byte, a cut sequence, an overlong form, a surrogate, a byte
    // that is never UTF-8 far into a long text.
    const std::vector<std::string> bad{"a\x80z",         "end \xE2\x82",     "\xC0\xAF",
                                       "\xED\xA0\x80 s", "\xF4\x90\x80\x80", longText + "\xFF" + longText};
    for (const std::string& text : bad) {
        // The malformed text goes into the source as well, so both free-text fields are tried.
        records.push_back(ClipboardRecord{idFor(7), Kind::text, text, 1, std::nullopt, std::nullopt, text, base});
    }

    for (const auto& record : records) {
        // This conversion calls the record's to_json, which is the reference the hand-written
        // encoding is held to.
        const nlohmann::json object = record;
        EXPECT_EQ(ClipboardArchive::encodeIndex({record}), "[" + writeJson(object) + "]") << record.source;
    }
    // The whole list in one go also checks the commas between objects, which the single records
    // above cannot.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& record : records) array.push_back(record);
    const std::string encoded = ClipboardArchive::encodeIndex(records);
    EXPECT_EQ(encoded, writeJson(array));
    EXPECT_EQ(ClipboardArchive::encodeIndex({}), "[]");

    const std::vector<ClipboardRecord> wellFormed(records.begin(),
                                                  records.begin() + static_cast<std::ptrdiff_t>(valid));
    // Equality includes copiedAt, so a date with a fraction such as .123457 s must come back from
    // its JSON number as the same instant.
    EXPECT_EQ(ClipboardArchive::decodeIndex(toBytes(ClipboardArchive::encodeIndex(wellFormed))), wellFormed);
}

// ---- The archive on disk ----

TEST_F(ClipboardArchiveTest, FirstLoadMakesAPrivateFolderAndWritesNoIndex) {
    EXPECT_TRUE(load().empty());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(permissions(dir), 0700u);
    // Retention changed nothing in the empty list, so there was no reason to write.
    EXPECT_FALSE(fs::exists(indexPath()));
}

TEST_F(ClipboardArchiveTest, ItemsAndImagesSurviveARestart) {
    add(textItem(1, ago(10)));
    const auto list = add(imageItem(2, now()), pngBytes(2));
    EXPECT_EQ(idsOf(list), (std::vector{idFor(2), idFor(1)}));
    EXPECT_EQ(permissions(indexPath()), 0600u);
    EXPECT_EQ(permissions(pngPath(2)), 0600u);
    EXPECT_EQ(onDisk(pngPath(2)), pngBytes(2));
    EXPECT_EQ(diskIndex(), list);
    EXPECT_EQ(indexText().find('\n'), std::string::npos);

    reopen();
    EXPECT_EQ(load(), list);
    EXPECT_EQ(run(archive->imageData(list[0])), pngBytes(2));
}

TEST_F(ClipboardArchiveTest, LoadAppliesRetentionAndDeletesDroppedImagesOnly) {
    const TimePoint cutoff = now() - std::chrono::seconds(ClipboardArchive::maximumAgeSeconds);
    seed({textItem(1, now()), imageItem(2, cutoff), imageItem(3, cutoff - std::chrono::seconds(1))}, {2, 3});
    // Images are deleted by the ids of dropped records, not by sweeping the folder, so a file the
    // archive does not know has to survive.
    writeFileAtomic(dir / "notes.txt", std::string_view("not ours"));

    const auto list = load();
    EXPECT_EQ(idsOf(list), (std::vector{idFor(1), idFor(2)}));
    EXPECT_EQ(diskIndex(), list);
    EXPECT_TRUE(fs::exists(pngPath(2)));
    EXPECT_FALSE(fs::exists(pngPath(3)));
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

TEST_F(ClipboardArchiveTest, ItemsAgeOutOfALoadedArchive) {
    add(imageItem(1, ago(100)), pngBytes(1));
    add(imageItem(2, ago(50)), pngBytes(2));
    add(textItem(3, now()));

    // Thirty days after item 2 was copied: it stays, exactly at the limit; item 1 goes with its PNG.
    const TimePoint later = ago(50) + std::chrono::seconds(ClipboardArchive::maximumAgeSeconds);
    EXPECT_EQ(idsOf(run(archive->load(later))), (std::vector{idFor(3), idFor(2)}));
    EXPECT_EQ(idsOf(diskIndex()), (std::vector{idFor(3), idFor(2)}));
    EXPECT_FALSE(fs::exists(pngPath(1)));
    EXPECT_TRUE(fs::exists(pngPath(2)));

    // An earlier time brings nothing back; a later one takes item 2 as well.
    EXPECT_EQ(idsOf(load()), (std::vector{idFor(3), idFor(2)}));
    // markUsed() applies retention at the time it is given before it returns. Item 2 is now one
    // second past the limit, while item 3 is 30 days less 49 seconds old and stays.
    EXPECT_EQ(idsOf(run(archive->markUsed(idFor(3), later + std::chrono::seconds(1)))), (std::vector{idFor(3)}));
    EXPECT_EQ(idsOf(diskIndex()), (std::vector{idFor(3)}));
    EXPECT_FALSE(fs::exists(pngPath(2)));
}

TEST_F(ClipboardArchiveTest, UnsafeIDsAndImagesWithoutPNGAreDroppedOnLoadAndFromDiskAtTheNextWrite) {
    auto unsafe = textItem(1, now());
    // The right length and valid hex digits, but in upper case, which hasSafeID() refuses.
    unsafe.id = std::string(64, 'A');
    seed({unsafe, imageItem(2, now()), textItem(3, ago(1))});  // no PNG for item 2

    EXPECT_EQ(idsOf(load()), (std::vector{idFor(3)}));
    EXPECT_EQ(diskIndex().size(), 3u);  // nothing was written yet

    // A known id forces a write, and the index written from memory no longer has the two records
    // that loading left out.
    run(archive->markUsed(idFor(3), now()));
    EXPECT_EQ(idsOf(diskIndex()), (std::vector{idFor(3)}));
}

TEST_F(ClipboardArchiveTest, DuplicateIDsInTheIndexKeepTheNewerAndRewriteIt) {
    auto older = textItem(1, ago(60));
    older.text = "older";
    auto newer = textItem(1, ago(5));
    newer.text = "newer";
    // The file is deliberately out of order, with the newer duplicate last, so loading has to sort
    // by date before it drops the repeated id.
    seed({older, textItem(2, ago(30)), newer});

    const auto list = load();
    EXPECT_EQ(idsOf(list), (std::vector{idFor(1), idFor(2)}));
    EXPECT_EQ(list[0].text, "newer");
    // Dropping a duplicate is a change made by retention, so the load itself rewrites the index,
    // unlike the unsafe ids in the test before.
    EXPECT_EQ(diskIndex(), list);
}

TEST_F(ClipboardArchiveTest, TheTwoHundredAndFirstItemPushesOutTheOldestWithItsImage) {
    std::vector<ClipboardRecord> full;
    // 199 texts and one image fill the list to its limit of 200. The image is 500 seconds old,
    // older than text 199, so it is the one pushed out.
    for (unsigned i = 1; i < 200; ++i) full.push_back(textItem(i, ago(i)));
    full.push_back(imageItem(200, ago(500)));
    seed(full, {200});

    const auto list = add(textItem(1000, now()));
    ASSERT_EQ(list.size(), 200u);
    EXPECT_EQ(list.front().id, idFor(1000));
    EXPECT_EQ(list.back().id, idFor(199));
    EXPECT_FALSE(fs::exists(pngPath(200)));
    EXPECT_EQ(diskIndex(), list);
}

TEST_F(ClipboardArchiveTest, AddingAStoredIDMovesItToTheFrontAndKeepsItsPNG) {
    add(imageItem(1, ago(20)), pngBytes(1));
    add(textItem(2, ago(10)));
    auto again = imageItem(1, now());
    again.source = "Safari";
    // The offered PNG ends in 99 and the stored one in 1, so the file shows which of the two adds
    // wrote it.
    const auto list = add(again, pngBytes(99));

    EXPECT_EQ(list, (std::vector{again, textItem(2, ago(10))}));
    EXPECT_EQ(onDisk(pngPath(1)), pngBytes(1));
    // The index holds the new record's fields, not those it was written with before.
    EXPECT_EQ(indexText(), ClipboardArchive::encodeIndex(list));
}

TEST_F(ClipboardArchiveTest, EveryRewriteHoldsTheCurrentListExactly) {
    // Large and small texts, with escapes, through adds, a move to the front, a removal and a restart.
    auto large = textItem(1, ago(40));
    // Over the 16 KiB up to which the archive keeps an item's encoded object, so this one is
    // encoded anew at each write while the small ones can be reused.
    large.text = std::string(40'000, 'x') + "\"\n\u00e9";
    add(large);
    add(textItem(2, ago(30)));
    add(textItem(3, ago(20)));
    // The move changes copiedAt, so the object kept for item 2 from its earlier write must not be
    // used again.
    run(archive->markUsed(idFor(2), now()));
    auto list = run(archive->remove(idFor(3)));
    EXPECT_EQ(idsOf(list), (std::vector{idFor(2), idFor(1)}));
    EXPECT_EQ(indexText(), ClipboardArchive::encodeIndex(list));

    // Items read from disk have no kept object yet; the next write has to encode them before it
    // can join them to the new one.
    reopen();
    list = add(textItem(4, now()));
    EXPECT_EQ(idsOf(list), (std::vector{idFor(4), idFor(2), idFor(1)}));
    EXPECT_EQ(indexText(), ClipboardArchive::encodeIndex(list));
}

TEST_F(ClipboardArchiveTest, ANewItemComesBeforeAStoredOneOfTheSameDate) {
    add(textItem(1, now()));
    // The stable sort leaves equal dates in the order it finds them, so this holds only if a new
    // item enters at the front of the list.
    EXPECT_EQ(idsOf(add(textItem(2, now()))), (std::vector{idFor(2), idFor(1)}));
}

TEST_F(ClipboardArchiveTest, AddRefusesWhatItCannotStore) {
    add(textItem(1, ago(5)));
    const std::string before = indexText();

    auto unsafe = imageItem(2, now());
    unsafe.id = std::string(64, 'F');
    struct Case {
        const char* name;
        ClipboardRecord record;
        std::optional<Bytes> png;
    };
    // The last case has a small byteCount in its record but 20 MiB and one byte of PNG data, so
    // the size of the data itself has to be checked too.
    const Case cases[] = {
        {"unsafe id", unsafe, pngBytes(2)},
        {"too large", textItem(3, now(), ClipboardArchive::maximumItemBytes + 1), std::nullopt},
        {"image without PNG", imageItem(4, now()), std::nullopt},
        {"PNG over the item limit", imageItem(5, now()),
         Bytes(static_cast<std::size_t>(ClipboardArchive::maximumItemBytes) + 1, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(add(c.record, c.png)), (std::vector{idFor(1)})) << c.name;
    }
    EXPECT_EQ(indexText(), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // the index alone
    // add() turns an unsafe id away quietly by returning the current list, but reading an image
    // has no such answer to give and throws.
    EXPECT_THROW(run(archive->imageData(unsafe)), FileReadInvalidFileNameError);

    // Exactly at the item limit is stored.
    EXPECT_EQ(add(textItem(6, now(), ClipboardArchive::maximumItemBytes)).size(), 2u);
}

TEST_F(ClipboardArchiveTest, MarkUsedMovesTheItemToTheFrontAndAnUnknownIDWritesNothing) {
    EXPECT_TRUE(run(archive->markUsed(idFor(9), now())).empty());
    EXPECT_FALSE(fs::exists(indexPath()));

    add(textItem(1, ago(20)));
    add(imageItem(2, ago(10)), pngBytes(2));
    // Item 1 is now 50 seconds old and item 2 is 40, so item 1 can lead the list by date only if
    // it is given the new time.
    clock.advance(std::chrono::seconds(30));
    const auto list = run(archive->markUsed(idFor(1), now()));
    ASSERT_EQ(idsOf(list), (std::vector{idFor(1), idFor(2)}));
    EXPECT_EQ(list[0].copiedAt, now());
    EXPECT_EQ(diskIndex(), list);
    EXPECT_TRUE(fs::exists(pngPath(2)));
}

TEST_F(ClipboardArchiveTest, RemoveAndClearDeleteTheirImagesAndRewriteTheIndex) {
    // An unknown id still writes the (empty) index.
    EXPECT_TRUE(run(archive->remove(idFor(9))).empty());
    // Here remove() differs from markUsed(), which leaves the folder without an index when the id
    // is unknown.
    EXPECT_EQ(indexText(), "[]");

    add(imageItem(1, ago(20)), pngBytes(1));
    add(imageItem(2, ago(10)), pngBytes(2));
    add(textItem(3, now()));
    {
        AllowBlocking preparing;
        // Has the archive's file extension but belongs to no record, so clear() must leave it in
        // place.
        writeFileAtomic(dir / "stray.png", pngBytes(0));
    }

    EXPECT_EQ(idsOf(run(archive->remove(idFor(1)))), (std::vector{idFor(3), idFor(2)}));
    EXPECT_FALSE(fs::exists(pngPath(1)));
    EXPECT_TRUE(fs::exists(pngPath(2)));

    run(archive->clear());
    EXPECT_EQ(indexText(), "[]");
    EXPECT_FALSE(fs::exists(pngPath(2)));
    EXPECT_TRUE(fs::exists(dir / "stray.png"));
    EXPECT_TRUE(load().empty());
}

TEST_F(ClipboardArchiveTest, ClearOnAFolderWithoutIndexWritesAnEmptyOne) {
    run(archive->clear());
    EXPECT_EQ(indexText(), "[]");
    EXPECT_EQ(permissions(indexPath()), 0600u);
}

TEST_F(ClipboardArchiveTest, ImageDataRefusesTextRecordsAndReportsAMissingFile) {
    add(textItem(1, now()));
    EXPECT_THROW(run(archive->imageData(textItem(1, now()))), FileReadInvalidFileNameError);
    try {
        // Item 2 was never added, yet its record is well formed, so the call gets as far as
        // opening the file and fails there.
        run(archive->imageData(imageItem(2, now())));
        ADD_FAILURE() << "nothing thrown";
    } catch (const FileReadInvalidFileNameError&) {
        // The more specific error has to be caught first: it derives from FileError, and the
        // handler below would take it otherwise.
        ADD_FAILURE() << "a missing file is a read error, not a bad name";
    } catch (const FileError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
    }
}

TEST_F(ClipboardArchiveTest, ADamagedIndexFailsEveryCallAndIsLeftAsItWas) {
    const std::string good = ClipboardArchive::encodeIndex({textItem(1, now())});
    // In turn: no JSON at all, an object instead of an array, an unknown kind, a missing
    // byteCount, a document cut short, and numbers in place of records.
    const std::string damaged[] = {
        "not json",
        "{}",
        "[{\"id\":\"" + idFor(1) + "\",\"kind\":\"video\",\"byteCount\":1,\"source\":\"a\",\"copiedAt\":1}]",
        "[{\"id\":\"" + idFor(1) + "\",\"kind\":\"text\",\"source\":\"a\",\"copiedAt\":1}]",
        good.substr(0, good.size() - 3),
        "[1,2]",
    };
    for (const auto& text : damaged) {
        // The round before ended with a successful load, and a loaded archive would answer from
        // memory without seeing the damaged file.
        reopen();
        {
            AllowBlocking preparing;
            createPrivateDirectory(dir);
            writeFileAtomic(indexPath(), text);
        }
        EXPECT_THROW(load(), Error) << text;
        EXPECT_THROW(add(textItem(2, now())), Error) << text;
        // clear() loads the index first like the other calls, so it does not replace a file it
        // could not read.
        EXPECT_THROW(run(archive->clear()), Error) << text;
        EXPECT_EQ(indexText(), text);

        // The archive stays unloaded: once the file reads, the next call succeeds.
        {
            AllowBlocking preparing;
            writeFileAtomic(indexPath(), good);
        }
        EXPECT_EQ(idsOf(load()), (std::vector{idFor(1)})) << text;
    }
}

TEST_F(ClipboardArchiveTest, AFailedIndexWriteKeepsTheNewListForTheNextWrite) {
    add(imageItem(1, ago(10)), pngBytes(1));
    // A non-empty folder in the index's place makes the atomic rename fail.
    fs::remove(indexPath());
    fs::create_directories(indexPath() / "blocker");

    EXPECT_THROW(run(archive->remove(idFor(1))), FileError);
    EXPECT_TRUE(fs::exists(pngPath(1)));  // no image is removed before the index is written
    EXPECT_TRUE(load().empty());          // the list in memory already holds the change

    fs::remove_all(indexPath());
    // Each write puts out the whole list from memory, so the removal that failed to reach the disk
    // goes out with this item.
    add(textItem(2, now()));
    EXPECT_EQ(idsOf(diskIndex()), (std::vector{idFor(2)}));
}

TEST_F(ClipboardArchiveTest, ConcurrentCallsAreAppliedOneAfterAnother) {
    std::vector<TaskHandle<std::vector<ClipboardRecord>>> handles;
    for (unsigned i = 0; i < 24; ++i) {
        // The calls start from pool threads and may arrive in any order. Their dates differ, so
        // sorting gives one result whatever the order; a lost update would leave fewer than 24
        // items.
        handles.push_back(spawn(threadPool(), archive->add(textItem(i, ago(i)), std::nullopt)));
    }
    // Each call must have finished before the list is read, and before the fixture destroys the
    // archive they use.
    for (auto& h : handles) h.wait();
    const auto list = load();
    EXPECT_EQ(list.size(), 24u);
    EXPECT_EQ(diskIndex(), list);
    EXPECT_EQ(list.front().id, idFor(0));
}

}  // namespace
}  // namespace orvan

/*
 * Checks the texts and the equality of rows built from either kind of origin. The helpers make a
 * record and a cloud item that match in text, age and client id, so a test can vary one thing and
 * attribute the result to it. Times hang off one fixed moment, which keeps the expected strings
 * independent of the clock.
 */
#include "launcher/clipboard/LauncherClipboardItem.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

using namespace std::chrono_literals;
using Kind = ClipboardRecord::Kind;

const TimePoint now = parseRFC3339("2026-03-10T14:30:00Z");

// The kind follows from whether text is given. The age of 250 seconds falls in the minutes range:
// 250 / 60 is 4.17, cut to "4 min ago".
ClipboardRecord record(std::optional<std::string> text, std::int64_t bytes = 0) {
    ClipboardRecord r;
    r.id = std::string(64, 'a');
    r.kind = text ? Kind::text : Kind::image;
    r.text = std::move(text);
    r.byteCount = bytes;
    r.source = "Notes";
    r.copiedAt = now - 250s;
    return r;
}

// The clientItemID equals the id record() uses, so both helpers can stand for the same copy seen
// from the two places.
ClipboardItem cloudItem(std::optional<std::string> text, std::int64_t bytes = 0) {
    ClipboardItem c;
    c.id = "c1";
    c.clientItemID = std::string(64, 'a');
    c.kind = text ? "text" : "image";
    c.text = std::move(text);
    c.sizeBytes = bytes;
    c.deviceID = "d1";
    c.createdAt = now - 250s;
    return c;
}

// Braced initialisers run in order, so the id is chosen from the origin before the origin is moved
// into the row.
LauncherClipboardItem item(LauncherClipboardItem::Origin origin, Kind kind) {
    return LauncherClipboardItem{.id = origin.cloudItem() ? "cloud:c1" : "local:" + std::string(64, 'a'),
                                 .origin = std::move(origin),
                                 .title = "title",
                                 .kind = kind,
                                 .device = "Mac",
                                 .time = now - 250s,
                                 .note = std::nullopt};
}

TEST(LauncherClipboardItemTest, LabelsAndSymbolsReadTheTextOfEitherOrigin) {
    using Origin = LauncherClipboardItem::Origin;
    ClipboardItem picture = cloudItem(std::nullopt);
    picture.width = 800;
    picture.height = 600;
    // Only the width is set here. A pixel size needs both numbers, so the label has to fall back
    // to plain "Image".
    ClipboardRecord noHeight = record(std::nullopt);
    noHeight.width = 800;
    struct Case {
        const char* name;
        Origin origin;
        Kind kind;
        const char* label;
        const char* symbol;
        std::optional<LauncherClipboardItem::PixelSize> size;
    };
    // The local link has line breaks around it and an upper-case scheme, and both must still read
    // as a link. "example.com/a b" has a space inside, so it is counted as two words instead.
    const Case cases[] = {
        {"cloud link", Origin::cloud(cloudItem("https://example.com/a")), Kind::text, "Link", "link", {}},
        {"local link", Origin::local(record("\n\nHTTP://EXAMPLE.COM\n")), Kind::text, "Link", "link", {}},
        {"cloud words",
         Origin::cloud(cloudItem("example.com/a b")),
         Kind::text,
         "Text \u00b7 2 words",
         "textformat",
         {}},
        {"no text", Origin::cloud(cloudItem(std::nullopt)), Kind::text, "Text \u00b7 0 words", "textformat", {}},
        {"cloud picture", Origin::cloud(picture), Kind::image, "Image \u00b7 800 \u00d7 600", "photo",
         std::pair<std::int64_t, std::int64_t>{800, 600}},
        {"height missing", Origin::local(noHeight), Kind::image, "Image", "photo", {}},
        // The item's own kind decides, not what the origin holds.
        {"image over a text record", Origin::local(record("https://example.com")), Kind::image, "Image", "photo", {}},
    };
    // The trace puts the case's name into a failure message, which the shared expectations could
    // not tell apart otherwise.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LauncherClipboardItem entry = item(c.origin, c.kind);
        EXPECT_EQ(entry.subtitle(), c.label);
        EXPECT_EQ(entry.symbolName(), c.symbol);
        EXPECT_EQ(entry.imageSize(), c.size);
    }
}

// The same detail line is asked of both origins because each keeps its size in a different field.
// The units are decimal: 12,000 bytes read as 12 KB and 1,500,000 as 1.5 MB.
TEST(LauncherClipboardItemTest, DetailLineTakesTheSizeOfItsOrigin) {
    using Origin = LauncherClipboardItem::Origin;
    EXPECT_EQ(item(Origin::local(record("hello", 12'000)), Kind::text).detail(now, "en_US", "UTC"),
              "Mac \u00b7 4 min ago \u00b7 12 KB");
    EXPECT_EQ(item(Origin::cloud(cloudItem("hello", 1'500'000)), Kind::text).detail(now, "en_US", "UTC"),
              "Mac \u00b7 4 min ago \u00b7 1.5 MB");
    // Minutes read the same in every locale and zone: the user's own serve here.
    EXPECT_EQ(item(Origin::local(record("hello", 999)), Kind::text).detail(now),
              "Mac \u00b7 4 min ago \u00b7 999 bytes");
    // One second below the limit: from 60 seconds on, the text would be "1 min ago".
    EXPECT_EQ(LauncherClipboardItem::relativeTime(now - 59s, now), "just now");
}

TEST(LauncherClipboardItemTest, EqualityComparesEveryFieldAndTheOriginsCase) {
    using Origin = LauncherClipboardItem::Origin;
    const LauncherClipboardItem local = item(Origin::local(record("same words")), Kind::text);
    EXPECT_EQ(local, item(Origin::local(record("same words")), Kind::text));

    // The same copied text from the cloud is another item, even under the same id.
    LauncherClipboardItem cloud = item(Origin::cloud(cloudItem("same words")), Kind::text);
    // With the ids made equal, the origin is the only field left in which the two rows differ.
    cloud.id = local.id;
    EXPECT_NE(cloud, local);
    EXPECT_NE(cloud.origin, local.origin);

    LauncherClipboardItem noted = local;
    noted.note = "pinned";
    EXPECT_NE(noted, local);
    noted.note = "";
    EXPECT_NE(noted, local);

    // Origins compare all the fields of what they hold.
    ClipboardItem preview = cloudItem("same words");
    preview.preview = "same";
    EXPECT_NE(Origin::cloud(preview), Origin::cloud(cloudItem("same words")));
    ClipboardRecord otherSource = record("same words");
    otherSource.source = "Mail";
    EXPECT_NE(Origin::local(otherSource), local.origin);
}

}  // namespace
}  // namespace orvan

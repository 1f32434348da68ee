/*
 * Pins the label, the search filter, the id rule and the JSON form of ClipboardRecord against
 * literal values. Two builders supply a complete text record and a complete image record, and most
 * checks start from these. Searches pass a locale explicitly, so their results do not depend on
 * the machine's settings. The JSON tests write a record and read it back whole, then damage a
 * readable object one key at a time.
 */
#include "launcher/foundation/ClipboardRecord.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Json.h"

namespace orvan {
namespace {

const std::string kSafeID(64, 'a');

ClipboardRecord textRecord(std::string text, std::string source = "Notes") {
    ClipboardRecord r;
    r.id = kSafeID;
    r.kind = ClipboardRecord::Kind::text;
    // The size is taken before the text is moved away; after the move the string's length is
    // unspecified.
    r.byteCount = static_cast<std::int64_t>(text.size());
    r.text = std::move(text);
    r.source = std::move(source);
    // The quarter second is exact in a double, so the fraction can be checked without rounding.
    r.copiedAt = fromReferenceSeconds(700000000.25);
    return r;
}

ClipboardRecord imageRecord(std::optional<std::int64_t> width, std::optional<std::int64_t> height) {
    ClipboardRecord r;
    r.id = kSafeID;
    r.kind = ClipboardRecord::Kind::image;
    r.byteCount = 1234;
    r.width = width;
    r.height = height;
    r.source = "Preview";
    r.copiedAt = fromReferenceSeconds(700000000);
    return r;
}

TEST(ClipboardRecordTest, TitleCollapsesWhitespaceOfTheFirst180Characters) {
    EXPECT_EQ(textRecord("  first \n\n\t second  \r\n").title(), "first second");
    EXPECT_EQ(textRecord("").title(), "");
    // 180 characters are counted before collapsing: the "b" after them is cut off.
    EXPECT_EQ(textRecord(std::string(179, 'a') + "   b").title(), std::string(179, 'a'));
    // Characters, not bytes: 180 flags of 8 bytes each are kept whole, the 181st is not.
    std::string flags;
    // One flag is two code points of four bytes each, so 181 flags hold 362 code points; a limit
    // counted in code points would stop after 90 flags.
    for (int i = 0; i < 181; ++i) flags += "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(textRecord(flags).title(), flags.substr(0, 180 * 8));
}

TEST(ClipboardRecordTest, ImageTitleShowsItsSize) {
    EXPECT_EQ(imageRecord(640, 480).title(), "Image (640\u00D7480)");
    EXPECT_EQ(imageRecord(std::nullopt, std::nullopt).title(), "Image");
    // A width without a height gives no size at all: the label needs both.
    EXPECT_EQ(imageRecord(640, std::nullopt).title(), "Image");
}

TEST(ClipboardRecordTest, MatchesTextSourceAndImageTitleIgnoringCase) {
    const auto text = textRecord("Hello World", "TextEdit");
    const auto image = imageRecord(640, 480);
    struct Case {
        // A reference, so the records above must outlive the table.
        const ClipboardRecord& record;
        std::string query;
        bool expected;
    };
    const Case cases[] = {
        {text, "", true},
        {image, "", true},
        {text, "WORLD", true},
        {text, "textedit", true},
        {text, "image", false},  // a text record never matches by its title
        {image, "image (640", true},
        {image, "preview", true},
        {image, "hello", false},
        {text, "Worlds", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.record.matches(c.query, "en_US"), c.expected) << c.query;
    }
    // Case is ignored, accents are not.
    EXPECT_TRUE(textRecord("Café au lait").matches("CAFÉ", "en_US"));
    EXPECT_FALSE(textRecord("Café au lait").matches("cafe au", "en_US"));
}

TEST(ClipboardRecordTest, SafeIDIsSixtyFourLowercaseHexDigits) {
    struct Case {
        std::string id;
        bool safe;
    };
    // The "../" entry has the full 64 characters, so only the check of each character can refuse
    // it.
    const Case cases[] = {
        {std::string(32, '0') + std::string(32, 'f'), true},
        {std::string(64, 'A'), false},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {std::string(63, 'a') + "g", false},
        {"../" + std::string(61, 'a'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        ClipboardRecord r = textRecord("x");
        r.id = c.id;
        EXPECT_EQ(r.hasSafeID(), c.safe) << c.id;
    }
}

TEST(ClipboardRecordTest, IndexObjectUsesCamelCaseKeysAndReferenceSeconds) {
    const auto text = textRecord("hi");
    const nlohmann::json j = text;
    EXPECT_EQ(j.at("byteCount"), 2);
    EXPECT_DOUBLE_EQ(j.at("copiedAt").get<double>(), 700000000.25);
    EXPECT_EQ(j.at("kind"), "text");
    EXPECT_FALSE(j.contains("width"));
    EXPECT_FALSE(j.contains("height"));
    // Equality covers the absent width and height too, so keys that were left out must read back
    // as nullopt.
    EXPECT_EQ(j.get<ClipboardRecord>(), text);

    const auto image = imageRecord(3, 4);
    const nlohmann::json k = image;
    EXPECT_FALSE(k.contains("text"));
    EXPECT_EQ(k.at("width"), 3);
    EXPECT_EQ(k.get<ClipboardRecord>(), image);
}

TEST(ClipboardRecordTest, ReadingIsStrictExceptForTheOptionalKeys) {
    // Readable as it stands: a null text and width, no height and an unknown key are all accepted.
    const nlohmann::json good = {{"id", kSafeID}, {"kind", "image"}, {"byteCount", 5},   {"source", "App"},
                                 {"copiedAt", 1}, {"text", nullptr}, {"width", nullptr}, {"extra", true}};
    const auto read = jsonDecode<ClipboardRecord>(good);
    EXPECT_EQ(read.kind, ClipboardRecord::Kind::image);
    EXPECT_EQ(read.text, std::nullopt);
    EXPECT_EQ(read.copiedAt, fromReferenceSeconds(1));

    const std::pair<std::string, nlohmann::json> broken[] = {
        {"kind", "video"}, {"kind", nullptr},     {"byteCount", 1.5},  {"byteCount", "5"},
        {"id", 7},         {"copiedAt", "today"}, {"source", nullptr}, {"width", "wide"},
    };
    // Each round starts from a fresh copy with one value replaced, so a throw can only come from
    // that key.
    for (const auto& [key, value] : broken) {
        nlohmann::json j = good;
        j[key] = value;
        EXPECT_THROW((void)jsonDecode<ClipboardRecord>(j), JsonError) << key;
    }
    // Leaving out text, width or height is no error, hence only the required keys are listed.
    for (const char* key : {"id", "kind", "byteCount", "source", "copiedAt"}) {
        nlohmann::json j = good;
        j.erase(key);
        EXPECT_THROW((void)jsonDecode<ClipboardRecord>(j), JsonError) << key;
    }
}

}  // namespace
}  // namespace orvan

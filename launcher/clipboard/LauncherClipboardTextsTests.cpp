#include "launcher/clipboard/LauncherClipboardTexts.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <memory>
#include <utility>

#include "base/Time.h"

namespace orvan::launcher_clipboard {
namespace {

using namespace std::chrono_literals;

Date at(const char* rfc3339) { return parseRFC3339(rfc3339); }

TEST(LauncherClipboardTextsTest, LinksLabelsAndSymbols) {
    using Size = std::pair<std::int64_t, std::int64_t>;
    struct Case {
        Kind kind;
        std::optional<std::string> text;
        std::optional<Size> size;
        const char* label;
        const char* symbol;
    };
    const Case cases[] = {
        {Kind::text, "https://example.com/a?b=c", {}, "Link", "link"},
        {Kind::text, "example.com/a", {}, "Text \u00b7 1 word", "textformat"},
        {Kind::text, "\n\nHTTPS://EXAMPLE.COM\n\n", {}, "Link", "link"},
        {Kind::text, "https://a.com https://b.com", {}, "Text \u00b7 2 words", "textformat"},
        {Kind::text, "mailto:someone@example.com", {}, "Text \u00b7 1 word", "textformat"},
        {Kind::text, std::nullopt, {}, "Text \u00b7 0 words", "textformat"},
        {Kind::text, "one\u2003two\t\tthree\u2028four ", {}, "Text \u00b7 4 words", "textformat"},
        {Kind::image, std::nullopt, std::nullopt, "Image", "photo"},
        {Kind::image, "https://example.com", Size{800, 600}, "Image \u00b7 800 \u00d7 600", "photo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(subtitle(c.kind, c.text, c.size), c.label);
        EXPECT_EQ(symbolName(c.kind, c.text), c.symbol);
    }
}

TEST(LauncherClipboardTextsTest, RelativeTimesAroundTheirEdges) {
    const Date now = at("2026-03-10T14:30:00Z");
    const std::string en = "en_US";
    EXPECT_EQ(relativeTime(now - 59900ms, now, en, "UTC"), "just now");
    EXPECT_EQ(relativeTime(now + 5min, now, en, "UTC"), "just now");
    EXPECT_EQ(relativeTime(now - 60s, now, en, "UTC"), "1 min ago");
    EXPECT_EQ(relativeTime(now - 3599s, now, en, "UTC"), "59 min ago");
    EXPECT_EQ(relativeTime(now - 3600s, now, en, "UTC"), "1:30\u202fPM");
    EXPECT_EQ(relativeTime(at("2026-03-09T10:00:00Z"), now, en, "UTC"), "yesterday");
    EXPECT_EQ(relativeTime(at("2026-03-08T10:00:00Z"), now, en, "UTC"), "Mar 8");
    EXPECT_EQ(relativeTime(at("2026-03-08T10:00:00Z"), now, "en_GB", "UTC"), "8 Mar");
    // Age comes first: 40 minutes across midnight is still minutes; two hours back just after midnight is
    // yesterday.
    const Date justAfterMidnight = at("2026-03-10T00:20:00Z");
    EXPECT_EQ(relativeTime(justAfterMidnight - 40min, justAfterMidnight, en, "UTC"), "40 min ago");
    EXPECT_EQ(relativeTime(justAfterMidnight - 2h, justAfterMidnight, en, "UTC"), "yesterday");

    // The user's zone is the one in force at each call, not the first one seen.
    const std::unique_ptr<icu::TimeZone> saved(icu::TimeZone::createDefault());
    for (const auto& [zone, shown] : {std::pair{"UTC", "1:30\u202fPM"}, std::pair{"Asia/Tokyo", "10:30\u202fPM"}}) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        EXPECT_EQ(relativeTime(now - 3600s, now, en, userTimeZone), shown) << zone;
    }
    icu::TimeZone::setDefault(*saved);
}

TEST(LauncherClipboardTextsTest, SizesAndTheDetailLine) {
    EXPECT_EQ(byteCountText(1), "1 byte");
    EXPECT_EQ(byteCountText(999), "999 bytes");
    EXPECT_EQ(byteCountText(12'000), "12 KB");
    EXPECT_EQ(byteCountText(1'500'000), "1.5 MB");
    EXPECT_EQ(byteCountText(999'999), "1.0 MB");
    const Date now = at("2026-03-10T14:30:00Z");
    EXPECT_EQ(detail("Laptop", now - 250s, now, 12'000, "en_US", "UTC"), "Laptop \u00b7 4 min ago \u00b7 12 KB");
}

}  // namespace
}  // namespace orvan::launcher_clipboard

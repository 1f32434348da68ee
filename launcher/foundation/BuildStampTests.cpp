/*
 * Tests how a build stamp is read from information keys and written as a line, and which locale
 * the process takes from its environment. The stamp tests compare whole BuildStamp values, so each
 * case checks the fallbacks of the other fields too. The locale tests change environment variables
 * and ICU's default through scoped helpers, and search real titles with the locale that results.
 */
#include "launcher/foundation/BuildStamp.h"

#include <vector>

#include <gtest/gtest.h>

#include "base/Collation.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"
#include "os/bundle/Bundle.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedICULocale.h"

namespace orvan {
namespace {

// Lets the tables below write a dictionary in braces, with each value converted to DefaultsValue
// from its own type.
InfoDictionary info(std::initializer_list<std::pair<const std::string, DefaultsValue>> values) {
    return InfoDictionary(values);
}

TEST(BuildStampTest, FieldsAndFallbacks) {
    const BuildStamp full(info({{"CFBundleShortVersionString", "1.2"},
                                {"CFBundleVersion", "77"},
                                {"OrvanCommit", " \tabc123 \t"},
                                {"OrvanBuiltAt", "2026-01-02T03:04:05Z"}}));
    EXPECT_EQ(full, BuildStamp("1.2", "77", "abc123", parseRFC3339("2026-01-02T03:04:05Z")));

    // Braces are needed here: with round brackets the line could be read as the declaration of a
    // function.
    const BuildStamp empty{InfoDictionary{}};
    EXPECT_EQ(empty, BuildStamp("?", "?", "dev", std::nullopt));

    struct Case {
        const char* name;
        InfoDictionary info;
        BuildStamp expected;
    };
    // Each row breaks one rule. Only spaces and tabs are trimmed, so " abc\n" loses its leading
    // space but keeps the line break. The offset row is read as an instant: 05:04:05 at +02:00 is
    // 03:04:05 in UTC. The last row holds a real date value, which is still refused because the
    // key must be text.
    const Case cases[] = {
        {"numbers are not text", info({{"CFBundleShortVersionString", 3}, {"CFBundleVersion", 4.5}}),
         BuildStamp("?", "?", "dev", std::nullopt)},
        {"empty texts stay empty", info({{"CFBundleShortVersionString", ""}, {"CFBundleVersion", ""}}),
         BuildStamp("", "", "dev", std::nullopt)},
        {"commit of spaces", info({{"OrvanCommit", "   "}}), BuildStamp("?", "?", "dev", std::nullopt)},
        {"commit keeps its line break", info({{"OrvanCommit", " abc\n"}}), BuildStamp("?", "?", "abc\n", std::nullopt)},
        {"commit not text", info({{"OrvanCommit", true}}), BuildStamp("?", "?", "dev", std::nullopt)},
        {"date without time", info({{"OrvanBuiltAt", "2026-01-02"}}), BuildStamp("?", "?", "dev", std::nullopt)},
        {"untrimmed time", info({{"OrvanBuiltAt", " 2026-01-02T03:04:05Z"}}),
         BuildStamp("?", "?", "dev", std::nullopt)},
        {"fraction", info({{"OrvanBuiltAt", "2026-01-02T03:04:05.5Z"}}), BuildStamp("?", "?", "dev", std::nullopt)},
        {"offset", info({{"OrvanBuiltAt", "2026-01-02T05:04:05+02:00"}}),
         BuildStamp("?", "?", "dev", parseRFC3339("2026-01-02T03:04:05Z"))},
        {"time not text", info({{"OrvanBuiltAt", DefaultsValue(parseRFC3339("2026-01-02T03:04:05Z"))}}),
         BuildStamp("?", "?", "dev", std::nullopt)},
    };
    // A stamp has five rows' worth of similar values, so the name is printed to tell which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(BuildStamp(c.info), c.expected) << c.name;
}

TEST(BuildStampTest, LineWritesTheBuildTimeThroughTheFormatter) {
    const TimePoint built = parseRFC3339("2026-01-02T03:04:05Z");
    // Records every time handed to the formatter, so the test can count the calls as well as check
    // the text.
    std::vector<TimePoint> asked;
    const auto format = [&asked](TimePoint time) {
        asked.push_back(time);
        return std::string("<time>");
    };
    EXPECT_EQ(BuildStamp("1.2", "77", "abc123", built).line(format), "1.2 (77) \u00B7 abc123 \u00B7 built <time>");
    EXPECT_EQ(BuildStamp("?", "?", "dev", std::nullopt).line(format), "? (?) \u00B7 dev");
    // One entry for two lines written: the formatter got the exact build time once, and was not
    // called for the stamp without a time.
    EXPECT_EQ(asked, std::vector<TimePoint>{built});
}

TEST(BuildStampTest, FromBundleInformation) {
    // The commit is present but empty, which has to give "dev" just like a missing key.
    const Bundle bundle({{"CFBundleShortVersionString", "3.0"}, {"CFBundleVersion", "9"}, {"OrvanCommit", ""}},
                        "/opt/orvan", "/opt/orvan/resources");
    EXPECT_EQ(BuildStamp(infoDictionary(bundle)), BuildStamp("3.0", "9", "dev", std::nullopt));
}

// A session under the C locale (common on minimal and container desktops) searches as an English one does:
// case never counts, accents do at the strength the title searches use.
TEST(BuildStampTest, TheSessionsLocaleSearchesTitlesWithoutCaseUnderEveryLanguage) {
    // LC_ALL and LC_TIME take precedence over LANG, so both are unset here; otherwise the settings
    // of the machine running the test would decide.
    const testing::ScopedEnv all("LC_ALL", nullptr);
    const testing::ScopedEnv time("LC_TIME", nullptr);
    struct Case {
        const char* lang;
        const char* identifier;
    };
    for (const Case c : {Case{"C", "en_US_POSIX"}, Case{"POSIX", "en_US_POSIX"}, Case{"C.UTF-8", "en_US_POSIX"},
                         Case{"en_US.UTF-8", "en_US"}, Case{"de_DE.UTF-8", "de_DE"}}) {
        // Set anew in each round and restored at its end, so no language carries over into the
        // next.
        const testing::ScopedEnv lang("LANG", c.lang);
        const std::string locale = currentLocaleIdentifier();
        EXPECT_EQ(locale, c.identifier);
        // Secondary strength compares base letters and accents but not case, which is what the
        // next four checks rely on.
        const auto titles = text::Collator::shared(locale, {.strength = text::CollationStrength::secondary});
        EXPECT_TRUE(titles->finder("q").contains("Quarterly figures")) << c.lang;
        EXPECT_TRUE(titles->finder("FIGURES").contains("Quarterly figures")) << c.lang;
        EXPECT_TRUE(titles->finder("CRÈME").contains("Crème brûlée")) << c.lang;
        // The counterpart of the line above: case may differ, but "e" for "è" is a difference in
        // accent and must not match.
        EXPECT_FALSE(titles->finder("creme").contains("Crème brûlée")) << c.lang;
        // This search is looser than the collator's: it finds "brûlée" from "BRULEE", ignoring
        // accents as well as case.
        EXPECT_TRUE(text::localizedContains("Crème brûlée", "BRULEE", locale)) << c.lang;
        // Tells language order from byte order: "B" has a smaller code than "a", so a plain byte
        // comparison would put "Banana" first.
        EXPECT_EQ(titles->compare("apple", "Banana"), -1) << c.lang;
    }
}

// Each category's locale is the environment's (LC_ALL, then the category, then LANG), read each time: ICU's
// default, which the web engine sets to the language of its own texts as it starts, plays no part.
TEST(BuildStampTest, CategoriesFollowTheEnvironmentNotICUsDefault) {
    struct Case {
        const char* all;
        const char* monetary;
        const char* lang;
        const char* money;
        const char* time;
    };
    const testing::ScopedEnv time("LC_TIME", nullptr);
    // The rows cover the C locale, an empty environment, a category of its own beside LANG, an
    // empty LC_ALL and a set one. The empty LC_ALL counts as unset, so money still follows
    // LC_MONETARY, while the last row's LC_ALL wins over both others.
    for (const Case c : {Case{nullptr, nullptr, "C.UTF-8", "en_US_POSIX", "en_US_POSIX"},
                         Case{nullptr, nullptr, nullptr, "en_US_POSIX", "en_US_POSIX"},
                         Case{nullptr, "fr_FR.UTF-8", "en_US.UTF-8", "fr_FR", "en_US"},
                         Case{"", "fr_FR.UTF-8", "C.UTF-8", "fr_FR", "en_US_POSIX"},
                         Case{"de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "de_DE", "de_DE"}}) {
        const testing::ScopedEnv all("LC_ALL", c.all);
        const testing::ScopedEnv monetary("LC_MONETARY", c.monetary);
        const testing::ScopedEnv lang("LANG", c.lang);
        // The same answers are expected under each ICU default, so a lookup that fell back to ICU
        // would fail for at least one of them.
        for (const char* icuDefault : {"en_US_POSIX", "en", "ja_JP"}) {
            const testing::ScopedICULocale icuDefaultNow(icuDefault);
            EXPECT_EQ(environmentLocale("LC_MONETARY"), c.money) << c.money << " " << icuDefault;
            EXPECT_EQ(currentLocaleIdentifier(), c.time) << c.time << " " << icuDefault;
        }
    }
}

}  // namespace
}  // namespace orvan

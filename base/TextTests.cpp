#include "base/Collation.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace orvan::text {
namespace {

// Sets the process-wide ICU default locale for one test and puts the old one back: functions here must never
// depend on it.
class DefaultLocaleOverride {
public:
    explicit DefaultLocaleOverride(const char* name) : saved_(icu::Locale::getDefault()) { set(icu::Locale(name)); }
    ~DefaultLocaleOverride() { set(saved_); }

private:
    static void set(const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }
    icu::Locale saved_;
};

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // man ZWJ woman ZWJ ...
const std::string kFlagFR = "\U0001F1EB\U0001F1F7";
const std::string kThumbsDark = "\U0001F44D\U0001F3FF";  // thumbs up with skin tone modifier
const std::string kKeycap = "1\uFE0F\u20E3";
const std::string kRainbowFlag = "\U0001F3F3\uFE0F\u200D\U0001F308";
const std::string kDecomposedE = "e\u0301";

// ---- UTF-8 validity ----

struct InvalidCase {
    std::string input;
    std::string sanitized;
    std::size_t scalarCount;
};

TEST(TextUTF8, InvalidSequencesReadAsOneReplacementEach) {
    const std::string r = "\uFFFD";
    const std::vector<InvalidCase> cases = {
        {"\xFF", r, 1},
        {"a\x80"
         "b",
         "a" + r + "b", 3},  // stray continuation byte
        {"\xC3", r, 1},      // truncated two-byte sequence at the end
        {"\xE2\x82"
         "x",
         r + "x", 2},                                         // truncated three-byte sequence: one replacement
        {"\xC0\xAF", r + r, 2},                               // overlong '/'
        {"\xE0\x80\xAF", r + r + r, 3},                       // overlong three-byte form
        {"\xED\xA0\x80", r + r + r, 3},                       // encoded surrogate U+D800
        {"\xF4\x90\x80\x80", r + r + r + r, 4},               // above U+10FFFF
        {"\xF0\x9F\x98", r, 1},                               // emoji missing its last byte
        {"\xF0\x9F\x98\x80\x80", "\U0001F600" + r, 2},        // one continuation byte too many
        {std::string("a\0b", 3), std::string("a\0b", 3), 3},  // NUL is a valid scalar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        EXPECT_EQ(isValidUTF8(c.input), c.input == c.sanitized);
        EXPECT_EQ(sanitizeUTF8(c.input), c.sanitized);
        EXPECT_TRUE(isValidUTF8(sanitizeUTF8(c.input)));
        EXPECT_EQ(scalarCount(c.input), c.scalarCount);
        EXPECT_EQ(scalars(c.input).size(), c.scalarCount);
        EXPECT_EQ(fromScalars(scalars(c.input)), c.sanitized);
        // Everything else reads the same replaced text.
        EXPECT_EQ(nfc(c.input), nfc(c.sanitized));
        EXPECT_EQ(graphemeCount(c.input), graphemeCount(c.sanitized));
        EXPECT_EQ(scalarPrefix(c.input, 100), c.sanitized);
        EXPECT_EQ(lowercased(c.input, "en_US"), lowercased(c.sanitized, "en_US"));
    }
}

// Validation is strict (RFC 3629): whatever it accepts decodes to scalars, before and after the ASCII fast path.
TEST(TextUTF8, StrictValidation) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain ascii text, longer than eight bytes", true},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
        {"\xc0\xaf", false},             // overlong
        {"\xe0\x80\xaf", false},         // overlong
        {"\xed\xa0\x80", false},         // surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"abcdefgh\xe2\x82", false},     // cut short after the fast path
        {"abcdefgh\xe2\x82\xac", true},  // complete after the fast path
        {"\x80", false},                 // lone continuation
        {std::string("a\0b", 3), true},  // NUL is valid UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUTF8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(TextUTF8, ValidTextAndScalarRoundTrip) {
    const std::string text = "aé€\U0001F600";
    EXPECT_TRUE(isValidUTF8(text));
    EXPECT_TRUE(isValidUTF8(""));
    EXPECT_EQ(sanitizeUTF8(text), text);
    EXPECT_EQ(scalars(text), (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600}));
    EXPECT_EQ(scalarCount(text), 4u);
    EXPECT_EQ(fromScalars(scalars(text)), text);
    // Surrogates and values past U+10FFFF are not scalars.
    EXPECT_EQ(fromScalars(std::vector<char32_t>{0xD800, 0x110000, 0x10FFFF}), "\uFFFD\uFFFD\U0010FFFF");
    EXPECT_EQ(fromScalar(0x1F600), "\U0001F600");
}

TEST(TextUTF8, PrefixesNeverSplitAScalar) {
    const std::string text = "aé€\U0001F600";  // 1 + 2 + 3 + 4 bytes
    const std::vector<std::pair<std::size_t, std::string>> byBytes = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, "aé"}, {5, "aé"}, {6, "aé€"}, {9, "aé€"}, {10, text}, {99, text},
    };
    for (const auto& [bytes, expected] : byBytes) EXPECT_EQ(utf8Prefix(text, bytes), expected) << bytes;

    const std::vector<std::pair<std::size_t, std::string>> byScalars = {
        {0, ""}, {1, "a"}, {2, "aé"}, {3, "aé€"}, {4, text}, {5, text},
    };
    for (const auto& [count, expected] : byScalars) EXPECT_EQ(scalarPrefix(text, count), expected) << count;

    // A cut in invalid input keeps to the replaced text and stays valid.
    EXPECT_EQ(utf8Prefix("ab\xFF", 4), "ab");
    EXPECT_EQ(utf8Prefix("ab\xFF", 5), "ab\uFFFD");
    // scalarPrefix counts scalars, so it may split a cluster that graphemePrefix keeps whole.
    EXPECT_EQ(scalarPrefix(kDecomposedE, 1), "e");
}

// ---- Graphemes ----

TEST(TextGraphemes, CountsWhatAReaderSees) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"abc", 3},
        {kDecomposedE, 1},
        {"\r\n", 1},
        {kFamily, 1},
        {kFlagFR, 1},
        {kFlagFR + kFlagFR, 2},
        {kThumbsDark, 1},
        {kKeycap, 1},
        {kRainbowFlag, 1},
        {"\u1100\u1161\u11A8", 1},  // Hangul syllable from conjoining jamo
        {"a" + kFamily + "b", 3},
        {"\xFF\xFF", 2},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(graphemeCount(text), count) << ::testing::PrintToString(text);
}

TEST(TextGraphemes, PrefixKeepsClustersWhole) {
    const std::string text = "a" + kFamily + kFlagFR + kDecomposedE + kThumbsDark + "z";
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, ""},
        {1, "a"},
        {2, "a" + kFamily},
        {3, "a" + kFamily + kFlagFR},
        {4, "a" + kFamily + kFlagFR + kDecomposedE},
        {5, "a" + kFamily + kFlagFR + kDecomposedE + kThumbsDark},
        {6, text},
        {100, text},
    };
    for (const auto& [count, expected] : cases) {
        EXPECT_EQ(graphemePrefix(text, count), expected) << count;
        EXPECT_EQ(graphemeCount(graphemePrefix(text, count)), std::min<std::size_t>(count, 6));
    }
}

TEST(TextGraphemes, SplitsIntoWholeClusters) {
    EXPECT_EQ(graphemes(""), std::vector<std::string>{});
    EXPECT_EQ(graphemes("a" + kFamily + kDecomposedE + "\r\n."),
              (std::vector<std::string>{"a", kFamily, kDecomposedE, "\r\n", "."}));
    EXPECT_EQ(graphemes("\xFF"), std::vector<std::string>{"\uFFFD"});  // read as sanitized
}

// ---- Normalisation and folding ----

TEST(TextNormalization, Forms) {
    EXPECT_EQ(nfc(kDecomposedE), "é");
    EXPECT_EQ(nfd("é"), kDecomposedE);
    EXPECT_EQ(nfc("é"), "é");
    EXPECT_EQ(nfc("\u212B"), "\u00C5");  // ANGSTROM SIGN is canonically Å
    EXPECT_EQ(nfc("\uFB01"), "\uFB01");  // ligature fi is only compatibility-equivalent
    EXPECT_EQ(nfkc("\uFB01"), "fi");
    EXPECT_EQ(nfkd("\u00BD"), "1\u20442");
    // Combining marks are put in canonical order.
    EXPECT_EQ(nfd("a\u0301\u0323"), "a\u0323\u0301");
}

struct FoldCase {
    std::string input;
    bool caseInsensitive;
    bool diacriticInsensitive;
    std::string expected;
};

TEST(TextFolding, CaseAndDiacritics) {
    EXPECT_EQ(foldCase("HeLLo ß Σ ς"), "hello ss σ σ");
    EXPECT_EQ(foldCase("\u1E9E"), "ss");  // capital sharp s

    const std::vector<std::pair<std::string, std::string>> diacritics = {
        {"é", "e"},           {kDecomposedE, "e"}, {"Å", "A"},   {"Crème Brûlée", "Creme Brulee"},
        {"\uFB01", "\uFB01"}, {"ø ł ß", "ø ł ß"},  {"が", "か"}, {"한국어", "한국어"},
    };
    for (const auto& [input, expected] : diacritics) EXPECT_EQ(foldDiacritics(input), expected) << input;

    const std::vector<FoldCase> cases = {
        {"Crème", true, true, "creme"},
        {"Crème", true, false, "crème"},
        {"Crème", false, true, "Creme"},
        {"Cre\u0300me", false, false, "Crème"},  // NFC even with both flags off
        {"STRASSE", true, true, "strasse"},
        {"Straße", true, true, "strasse"},
        {"\u0130stanbul", true, true, "istanbul"},  // İ folds to i + combining dot, and the dot is a mark
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fold(c.input, c.caseInsensitive, c.diacriticInsensitive), c.expected)
            << c.input << " " << c.caseInsensitive << c.diacriticInsensitive;
    }
}

struct CaseMapping {
    std::string input;
    std::string locale;
    std::string lower;
    std::string upper;
};

TEST(TextFolding, LocaleCaseMapping) {
    const std::vector<CaseMapping> cases = {
        {"I", "en_US", "i", "I"},
        {"i", "en_US", "i", "I"},
        {"I", "tr", "\u0131", "I"},     // dotless ı
        {"i", "tr_TR", "i", "\u0130"},  // dotted İ
        {"i", "tr-TR", "i", "\u0130"},  // BCP 47 tags work too
        {"\u0130", "tr", "i", "\u0130"},
        {"\u0130", "en_US", "i\u0307", "\u0130"},
        {"ΟΔΟΣ", "el", "οδος", "ΟΔΟΣ"},  // final sigma in context
        {"straße", "de", "straße", "STRASSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " in " + c.locale);
        EXPECT_EQ(lowercased(c.input, c.locale), c.lower);
        EXPECT_EQ(uppercased(c.input, c.locale), c.upper);
    }
}

TEST(TextFolding, EmptyOrUnknownLocaleIsRootNeverTheDefault) {
    DefaultLocaleOverride turkish("tr_TR");
    for (const char* locale : {"", "zz_ZZ", "!!", "C"}) {
        EXPECT_EQ(lowercased("I", locale), "i") << locale;
        EXPECT_EQ(uppercased("i", locale), "I") << locale;
    }
    // The Swedish default would put "ä" after "z".
    DefaultLocaleOverride swedish("sv_SE");
    EXPECT_EQ(localizedStandardCompare("ä", "z", ""), -1);
}

// ---- Locale-aware search and ordering ----

struct ContainsCase {
    std::string haystack;
    std::string needle;
    std::string locale;
    bool expected;
};

TEST(TextSearch, LocalizedContains) {
    const std::vector<ContainsCase> cases = {
        {"Crème Brûlée", "creme", "en_US", true},
        {"Crème Brûlée", "BRULEE", "en_US", true},
        {"creme brulee", "Crème", "en_US", true},
        {"Cre\u0300me", "crème", "en_US", true},
        {"Straße", "strasse", "de", true},
        {"STRASSE", "straße", "de", true},
        {"anything", "", "en_US", true},
        {"", "", "en_US", true},
        {"anything", "\u0301", "en_US", true},  // only ignorable characters
        {"Crème Brûlée", "cremes", "en_US", false},
        {"Crème", "crane", "en_US", false},
        {"", "a", "en_US", false},
        {"ab", "abc", "en_US", false},
        {"Käse", "kase", "de", true},
        {"Käse", "kase", "sv", false},  // ä is a letter of its own in Swedish
        {"\u0130stanbul", "istanbul", "en_US", true},
        {"\xFF"
         "abc",
         "\xFE"
         "ab",
         "en_US", true},  // both read as U+FFFD
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedContains(c.haystack, c.needle, c.locale), c.expected)
            << c.haystack << " / " << c.needle << " / " << c.locale;
    }
}

// Under the C locale ICU names the session's locale en_US_POSIX, whose own rules make "q" and "Q" different
// letters: every spelling of that locale searches and sorts as English does.
TEST(TextSearch, TheCLocaleSearchesAndSortsAsEnglishDoes) {
    struct Query {
        std::string haystack;
        std::string needle;
        bool primary;    // case and accents ignored
        bool secondary;  // case ignored, accents kept
    };
    const std::vector<Query> queries = {
        {"Quarterly figures", "q", true, true},
        {"Quarterly figures", "FIGURES", true, true},
        {"quarterly", "QUART", true, true},
        {"Crème brûlée", "CRÈME", true, true},
        {"Crème brûlée", "creme", true, false},
        {"CRÈME BRÛLÉE", "brulee", true, false},
        {"Résumé", "re\u0301sume\u0301", true, true},
        {"Straße", "STRASSE", true, false},  // ß and ss differ as accents do
        {"Quarterly figures", "quarters", false, false},
    };
    for (const char* locale :
         {"C", "POSIX", "C.UTF-8", "en_US_POSIX", "en-US-u-va-posix", "en_US.UTF-8", "de_DE.UTF-8", "en_US", ""}) {
        const auto primary = Collator::shared(locale, {.strength = Collator::Strength::primary});
        const auto secondary = Collator::shared(locale, {.strength = Collator::Strength::secondary});
        for (const Query& q : queries) {
            EXPECT_EQ(primary->contains(q.haystack, q.needle), q.primary) << locale << ": " << q.needle;
            EXPECT_EQ(primary->finder(q.needle).contains(q.haystack, primary->prepare(q.haystack)), q.primary)
                << locale << ": " << q.needle;
            EXPECT_EQ(secondary->finder(q.needle).contains(q.haystack), q.secondary) << locale << ": " << q.needle;
        }
        // Case breaks ties only, lower case first, as in English (the POSIX rules put every capital first).
        const auto sorter = Collator::shared(locale, {.strength = Collator::Strength::tertiary, .numeric = true});
        EXPECT_EQ(sorter->compare("apple", "Banana"), -1) << locale;
        EXPECT_EQ(sorter->compare("a", "A"), -1) << locale;
        EXPECT_LT(sorter->sortKey("file2"), sorter->sortKey("File10")) << locale;
        EXPECT_EQ(localizedContains("Quarterly figures", "q", locale), true) << locale;
    }
    // Keywords of the request still count.
    EXPECT_EQ(Collator("en-US-u-va-posix-kf-upper").compare("A", "a"), -1);
}

TEST(TextSearch, FindGivesByteRangeOfWholeClusters) {
    const Collator collator("en_US", {.strength = Collator::Strength::primary});
    EXPECT_EQ(collator.find("Crème Brûlée", "brulee"), (Collator::Range{7, 8}));
    EXPECT_EQ(collator.find("xx" + kDecomposedE + "yy", "e"), (Collator::Range{2, 3}));
    EXPECT_EQ(collator.find("\U0001F600abc", "B"), (Collator::Range{5, 1}));
    EXPECT_EQ(collator.find("abc", ""), (Collator::Range{0, 0}));
    EXPECT_EQ(collator.find("abc", "d"), std::nullopt);
}

// A finder reused over many texts must answer each as a fresh search would: no state of an earlier text
// (a match, a longer text, an empty or invalid one) may carry over.
TEST(TextSearch, ReusedFinderAnswersLikeFreshFind) {
    const std::vector<std::string> haystacks = {
        "Chrome",
        "Calculator",
        "",
        "xx chyba ch",
        "c",
        "Crème Brûlée Chrome",
        "\xFF"
        "ch",
        "Archive Manager",
        "Chrome",
        "a",
        "ccch",
    };
    struct Setting {
        std::string locale;
        Collator::Strength strength;
        std::vector<std::string> needles;
    };
    const std::vector<Setting> settings = {
        {"cs", Collator::Strength::primary, {"c", "ch", "CH", "h", "e"}},
        {"en_US", Collator::Strength::primary, {"c", "ch", "brulee", "\u0301", ""}},
        {"en_US", Collator::Strength::secondary, {"creme", "crème", "CHROME"}},
    };
    for (const auto& setting : settings) {
        const Collator collator(setting.locale, {.strength = setting.strength});
        for (const auto& needle : setting.needles) {
            Collator::Finder finder = collator.finder(needle);
            for (int pass = 0; pass < 2; ++pass) {
                for (const auto& haystack : haystacks) {
                    EXPECT_EQ(finder.find(haystack), collator.find(haystack, needle))
                        << setting.locale << " / " << needle << " in " << haystack;
                }
            }
        }
    }
    // What the launcher relies on: in Czech "ch" is one letter.
    const Collator czech("cs", {.strength = Collator::Strength::primary});
    Collator::Finder c = czech.finder("c");
    Collator::Finder ch = czech.finder("ch");
    EXPECT_FALSE(c.contains("Chrome"));
    EXPECT_TRUE(c.contains("Calculator"));
    EXPECT_TRUE(ch.contains("Chrome"));
    EXPECT_FALSE(ch.contains("Calculator"));
}

// A prepared text must answer every needle exactly as ICU's search of the text does, where characters stand
// for more or less than one element (contractions, expansions, decomposable and ignorable characters), where
// clusters join (marks, emoji sequences, CR LF) and where locales tailor letters.
TEST(TextSearch, PreparedTextAnswersLikeSearch) {
    const std::vector<std::string> pieces = {
        "a",
        "A",
        "e",
        "E",
        "\u00E9",
        "e\u0301",
        "\u0301",
        "\u00C9",
        "o",
        "\u00F6",
        "O\u0308",
        "s",
        "\u00DF",
        "ss",
        "i",
        "I",
        "\u0131",
        "\u0130",
        "c",
        "h",
        "C",
        "H",
        "\u00E6",
        "\u00E5",
        "aa",
        "\uFF21",
        "\uFF41",
        "\u30A2",
        "\uFF71",
        "\u3042",
        "\u30FC",
        "\u6F22",
        "\u5B57",
        "\U00020000",
        "\U0001F44D",
        "\U0001F3FD",
        "\uFE0F",
        "\u200D",
        "\U0001F1E9\U0001F1EA",
        " ",
        "-",
        "\t",
        "\n",
        "\r",
        "\r\n",
        "\x01",
        "\u00AD",
        "1",
        "\u0661",
        "\u0E01",
        "\u0E40",
        "\uFB01",
        "fi",
        "\u2126",
        "\u03A9",
        "\uD55C",
        "\u1112\u1161",
        "\u0915\u094D\u0937",
        "l",
        "\u00B7",
        "\xFF",
        "\u0628\u0651",
    };
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::size_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::size_t>(seed >> 8) % bound;
    };
    const auto text = [&](std::size_t most) {
        std::string made;
        for (std::size_t n = next(most + 1); n > 0; --n) made += pieces[next(pieces.size())];
        return made;
    };
    std::vector<std::string> haystacks = {"", "Warehouse inventory", "Caf\u00E9 au lait", "chata ch CH", "\t\n"};
    for (int i = 0; i < 90; ++i) haystacks.push_back(text(8));
    const std::vector<std::string> locales = {"",   "en_US", "tr", "cs",    "da", "de", "sv",
                                              "ja", "th",    "lt", "fr_CA", "ko", "hi", "ca"};
    const std::vector<Collator::Strength> strengths = {Collator::Strength::primary, Collator::Strength::secondary,
                                                       Collator::Strength::tertiary};
    int matches = 0;
    for (const auto& locale : locales) {
        for (const auto strength : strengths) {
            const Collator collator(locale, {.strength = strength});
            std::vector<Collator::SearchText> prepared;
            for (const auto& haystack : haystacks) prepared.push_back(collator.prepare(haystack));
            std::vector<std::string> needles = {"", "e", "\u00E9", "ch", "a", "\u0301", "AA"};
            for (int i = 0; i < 12; ++i) needles.push_back(text(3));
            for (int i = 0; i < 12; ++i) {
                // A piece of a haystack, cut on code point boundaries where possible.
                const std::string& from = haystacks[next(haystacks.size())];
                if (from.empty()) continue;
                std::size_t start = next(from.size());
                std::size_t end = std::min(from.size(), start + 1 + next(6));
                while (start > 0 && (from[start] & 0xC0) == 0x80) --start;
                while (end < from.size() && (from[end] & 0xC0) == 0x80) ++end;
                needles.push_back(from.substr(start, end - start));
            }
            for (const auto& needle : needles) {
                Collator::Finder finder = collator.finder(needle);
                Collator::Finder reference = collator.finder(needle);
                for (std::size_t i = 0; i < haystacks.size(); ++i) {
                    const bool expected = reference.contains(haystacks[i]);
                    EXPECT_EQ(finder.contains(haystacks[i], prepared[i]), expected)
                        << "locale " << locale << ", strength " << static_cast<int>(strength) << ": \"" << needle
                        << "\" in \"" << haystacks[i] << '"';
                    matches += expected ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(matches, 1000);  // the table holds many matches, not only misses

    // A text prepared by another collator, even of the same rules, or none at all, is searched afresh.
    const Collator secondary("en_US", {.strength = Collator::Strength::secondary});
    const Collator primary("en_US", {.strength = Collator::Strength::primary});
    const auto underPrimary = primary.prepare("Caf\u00E9");
    EXPECT_FALSE(secondary.finder("cafe").contains("Caf\u00E9", underPrimary));
    EXPECT_TRUE(secondary.finder("CAF\u00C9").contains("Caf\u00E9", Collator::SearchText()));
    const Collator sameRules("en_US", {.strength = Collator::Strength::secondary});
    EXPECT_FALSE(secondary.finder("cafe").contains("Caf\u00E9", sameRules.prepare("Caf\u00E9")));
    EXPECT_TRUE(secondary.finder("caf").contains("Caf\u00E9", sameRules.prepare("Caf\u00E9")));
}

// A Latin text weighs about two bytes a character, and a long one is not weighed at all.
TEST(TextSearch, PreparedTextMemory) {
    const Collator collator("en_US", {.strength = Collator::Strength::secondary});
    const std::string line = "The warehouse inventory for the third quarter. ";
    std::string text;
    while (text.size() < 10000) text += line;
    const auto prepared = collator.prepare(text);
    EXPECT_LT(prepared.memoryBytes(), text.size() * 5 / 2);
    std::string huge;
    while (huge.size() < 300 * 1024) huge += line;
    EXPECT_LT(collator.prepare(huge).memoryBytes(), 1024u);
    EXPECT_TRUE(collator.finder("INVENTORY").contains(huge, collator.prepare(huge)));
}

struct CompareCase {
    std::string a;
    std::string b;
    std::string locale;
    int expected;
};

TEST(TextOrdering, LocalizedStandardCompare) {
    const std::vector<CompareCase> cases = {
        {"file2", "file10", "en_US", -1},
        {"file10", "file2", "en_US", 1},
        {"file 9 part 10", "file 9 part 9", "en_US", 1},
        {"a", "B", "en_US", -1},
        {"B", "a", "en_US", 1},
        {"a", "A", "en_US", -1},  // case only breaks ties
        {"A", "b", "en_US", -1},
        {"abc", "abc", "en_US", 0},
        {"", "", "en_US", 0},
        {"", "a", "en_US", -1},
        {"é", kDecomposedE, "en_US", 0},   // canonically equivalent
        {"file02", "file2", "en_US", -1},  // collate equal, ordered by code points
        {"file2", "file02", "en_US", 1},
        {"ä", "z", "de", -1},
        {"ä", "z", "sv", 1},
        {"ä", "z", "sv_SE", 1},
        {"Äpfel", "Apfel", "de", 1},
        {"Äpfel", "Birne", "de", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedStandardCompare(c.a, c.b, c.locale), c.expected)
            << c.a << " vs " << c.b << " in " << c.locale;
    }
}

TEST(TextOrdering, SortsLikeAFileBrowser) {
    std::vector<std::string> names = {"file10.txt", "File2.txt", "file1.txt", "Ärger", "apple", "Zebra", "file2.txt"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b, "de") < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "Ärger", "file1.txt", "file2.txt", "File2.txt", "file10.txt",
                                               "Zebra"}));
}

TEST(TextOrdering, SortKeysOrderLikeCompare) {
    const Collator collator("en_US", {.strength = Collator::Strength::tertiary, .numeric = true});
    const std::vector<std::string> texts = {"file10", "file2", "File2", "é", kDecomposedE, "apple", "Zoo", "", "a"};
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            const int byKey = sign(collator.sortKey(a).compare(collator.sortKey(b)));
            EXPECT_EQ(byKey, collator.compare(a, b)) << a << " vs " << b;
        }
    }
    const Collator primary("en_US", {.strength = Collator::Strength::primary});
    EXPECT_EQ(primary.compare("Résumé", "resume"), 0);
    EXPECT_EQ(primary.sortKey("Résumé"), primary.sortKey("resume"));
}

TEST(TextOrdering, SharedCollatorsAreReusedAndSafeAcrossThreads) {
    const Collator::Options options{.strength = Collator::Strength::primary};
    EXPECT_EQ(Collator::shared("de", options), Collator::shared("de", options));
    EXPECT_NE(Collator::shared("de", options), Collator::shared("sv", options));

    // Weighed texts share the collator's character weights, made when first needed by whichever thread.
    const auto danish = Collator::shared("da", {.strength = Collator::Strength::secondary});
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures, &danish] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "\u00C6bler og p\u00E6rer \u0434\u043E\u043C " + std::to_string(i + t);
                Collator::Finder finder = danish->finder(i % 2 ? "P\u00C6RER" : "\u0414\u041E\u041C");
                if (!finder.contains(text, danish->prepare(text))) ++failures[t];
                const std::string locale = (i + t) % 2 == 0 ? "de" : "sv";
                const int expected = locale == "de" ? -1 : 1;
                if (localizedStandardCompare("ä", "z", locale) != expected) ++failures[t];
                if (!localizedContains("Crème Brûlée", "brulee", "en_US")) ++failures[t];
                if (graphemeCount(kFamily + kFlagFR) != 2) ++failures[t];
                if (words("hello wide world", locale).size() != 3) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, (std::vector<int>(4, 0)));
}

// ---- Words ----

TEST(TextWords, WordLikeSegmentsOnly) {
    EXPECT_EQ(words("Hello, world! It's 42 o'clock.", "en_US"),
              (std::vector<std::string>{"Hello", "world", "It's", "42", "o'clock"}));
    EXPECT_EQ(words("  ,.;  ", "en_US"), std::vector<std::string>{});
    EXPECT_EQ(words("", "en_US"), std::vector<std::string>{});
    EXPECT_EQ(words("Crème brûlée \U0001F600 3.14", "fr"), (std::vector<std::string>{"Crème", "brûlée", "3.14"}));
    // Ideographs are split by dictionary, not left as one run.
    EXPECT_GT(words("東京都に住んでいます", "ja").size(), 1u);
}

// ---- Properties ----

TEST(TextProperties, NamesRoundTrip) {
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {0x1F600, "GRINNING FACE"},
        {U'A', "LATIN CAPITAL LETTER A"},
        {0xE9, "LATIN SMALL LETTER E WITH ACUTE"},
        {0x200D, "ZERO WIDTH JOINER"},
        {0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
        {0xAC00, "HANGUL SYLLABLE GA"},
    };
    for (const auto& [c, name] : cases) {
        EXPECT_EQ(scalarName(c), name);
        EXPECT_EQ(scalarFromName(name), c) << name;
    }
    EXPECT_EQ(scalarFromName("grinning face"), 0x1F600u);
    EXPECT_EQ(scalarFromName("LATIN CAPITAL LETTER GHA"), 0x01A2u);  // a correction of a misnamed letter
    for (char32_t c : {char32_t{0x07}, char32_t{0xE000}, char32_t{0xD800}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        EXPECT_EQ(scalarName(c), std::nullopt) << static_cast<unsigned>(c);
    }
    for (const std::string& name :
         std::vector<std::string>{"", "NO SUCH CHARACTER", std::string(500, 'A'), std::string("A\0B", 3)}) {
        EXPECT_EQ(scalarFromName(name), std::nullopt);
    }
}

TEST(TextProperties, CategoriesAndClasses) {
    struct Case {
        char32_t c;
        DetailedCategory detailed;
        GeneralCategory general;
    };
    const std::vector<Case> cases = {
        {U'A', DetailedCategory::uppercaseLetter, GeneralCategory::letter},
        {U'\u00E9', DetailedCategory::lowercaseLetter, GeneralCategory::letter},
        {0x0301, DetailedCategory::nonspacingMark, GeneralCategory::mark},
        {U'7', DetailedCategory::decimalNumber, GeneralCategory::number},
        {0x0663, DetailedCategory::decimalNumber, GeneralCategory::number},  // Arabic-Indic three
        {0x00BD, DetailedCategory::otherNumber, GeneralCategory::number},
        {U'-', DetailedCategory::dashPunctuation, GeneralCategory::punctuation},
        {U'(', DetailedCategory::openPunctuation, GeneralCategory::punctuation},
        {U'$', DetailedCategory::currencySymbol, GeneralCategory::symbol},
        {0x1F600, DetailedCategory::otherSymbol, GeneralCategory::symbol},
        {U' ', DetailedCategory::spaceSeparator, GeneralCategory::separator},
        {0x2028, DetailedCategory::lineSeparator, GeneralCategory::separator},
        {U'\n', DetailedCategory::control, GeneralCategory::control},
        {0x200D, DetailedCategory::format, GeneralCategory::other},
        {0xE000, DetailedCategory::privateUse, GeneralCategory::other},
        {0xD800, DetailedCategory::surrogate, GeneralCategory::other},
        {0x0378, DetailedCategory::unassigned, GeneralCategory::other},
        {0x110000, DetailedCategory::unassigned, GeneralCategory::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detailedCategory(c.c), c.detailed) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(generalCategory(c.c), c.general) << std::hex << static_cast<unsigned>(c.c);
    }
    EXPECT_EQ(abbreviation(DetailedCategory::uppercaseLetter), "Lu");
    EXPECT_EQ(abbreviation(DetailedCategory::unassigned), "Cn");

    EXPECT_TRUE(isLetter(U'ß'));
    EXPECT_FALSE(isLetter(U'1'));
    EXPECT_TRUE(isDigit(0x0663));
    EXPECT_FALSE(isDigit(0x00BD));
    EXPECT_TRUE(isAlphanumeric(0x093F));  // Devanagari vowel sign i, a spacing mark
    EXPECT_FALSE(isAlphanumeric(U'_'));

    EXPECT_TRUE(isEmoji(0x1F600));
    EXPECT_TRUE(isEmojiPresentation(0x1F600));
    EXPECT_TRUE(isEmoji(0x2764));  // heavy black heart: emoji, but text by default
    EXPECT_FALSE(isEmojiPresentation(0x2764));
    EXPECT_TRUE(isEmoji(U'#'));
    EXPECT_FALSE(isEmoji(U'a'));
    EXPECT_TRUE(isExtendedPictographic(0x2764));
    EXPECT_FALSE(isEmoji(0xFFFFFFFF));
}

TEST(TextProperties, WhitespaceAndTrim) {
    for (char32_t c : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', char32_t{0x85}, char32_t{0xA0}, char32_t{0x2028},
                       char32_t{0x2029}, char32_t{0x3000}, char32_t{0x202F}}) {
        EXPECT_TRUE(isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'a', char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x1F}, char32_t{0x110000}}) {
        EXPECT_FALSE(isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\n", ""},
        {"abc", "abc"},
        {"  a b  ", "a b"},
        {"\u3000\u00A0name\u2028\r\n", "name"},
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not whitespace
        {" \xFF ", "\uFFFD"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(trimWhitespace(input), expected) << input;
}

// The views trim without copying or mending the text: a broken byte stays as it is and is never blank. trimSpaces
// keeps the line breaks at the ends; trimAscii trims only the blank set it is given.
TEST(TextProperties, TrimmedViews) {
    struct Case {
        std::string input;
        std::string whitespace, spaces, ascii, spacesAndTabsOnly;
    };
    const std::vector<Case> cases = {
        {"", "", "", "", ""},
        {" \t\n", "", "\n", "", "\n"},
        {"\u3000\u00A0name\u2028\r\n", "name", "name\u2028\r\n", "\u3000\u00A0name\u2028",
         "\u3000\u00A0name\u2028\r\n"},
        {"\n\t a b \t\n", "a b", "\n\t a b \t\n", "a b", "\n\t a b \t\n"},
        {"\t x\u202F", "x", "x", "x\u202F", "x\u202F"},
        {" \xFF\v", "\xFF", "\xFF\v", "\xFF", "\xFF\v"},
        {"\f\u200Bx\u200B\f", "\u200Bx\u200B", "\f\u200Bx\u200B\f", "\u200Bx\u200B", "\f\u200Bx\u200B\f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimWhitespaceView(c.input), c.whitespace) << c.input;
        EXPECT_EQ(trimSpaces(c.input), c.spaces) << c.input;
        EXPECT_EQ(trimAscii(c.input), c.ascii) << c.input;
        EXPECT_EQ(trimAscii(c.input, spacesAndTabs), c.spacesAndTabsOnly) << c.input;
    }
}

TEST(Text, SplitOnKeepsEmptyParts) {
    using Parts = std::vector<std::string_view>;
    EXPECT_EQ(splitOn("/usr/bin:/bin", ':'), (Parts{"/usr/bin", "/bin"}));
    EXPECT_EQ(splitOn("a::b:", ':'), (Parts{"a", "", "b", ""}));
    EXPECT_EQ(splitOn("", ':'), (Parts{""}));
}

// Only A-Z and a-z change; the neighbours of the letter ranges and every byte of UTF-8 text stay as they are.
TEST(TextASCIICase, FoldsLettersOnly) {
    struct Case {
        std::string_view text, lower, upper;
    };
    const Case cases[] = {
        {"Content-TYPE", "content-type", "CONTENT-TYPE"},
        {"@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},
        {"\u00C4BC", "\u00C4bc", "\u00C4BC"},  // ÄBC: the Ä stays as it is
        {"\u00E9t\u00E9 \u0130I\u0131i", "\u00E9t\u00E9 \u0130i\u0131i", "\u00E9T\u00E9 \u0130I\u0131I"},
        {"\xFF\x80"
         "Ab",
         "\xFF\x80"
         "ab",
         "\xFF\x80"
         "AB"},  // invalid UTF-8 passes through too
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asciiLowercased(c.text), c.lower) << c.text;
        EXPECT_EQ(asciiUppercased(c.text), c.upper) << c.text;
    }
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool upper = byte >= 'A' && byte <= 'Z', lower = byte >= 'a' && byte <= 'z';
        EXPECT_EQ(asciiLowercase(c), upper ? static_cast<char>(byte + 32) : c) << byte;
        EXPECT_EQ(asciiUppercase(c), lower ? static_cast<char>(byte - 32) : c) << byte;
    }
}

TEST(TextASCIICase, EqualsIgnoringCase) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Retry-After", "retry-after", true},
        {"HTTPS", "https", true},
        {"", "", true},
        {"\u00C4x", "\u00C4X", true},
        {"\u00C4", "\u00E4", false},  // Ä and ä are human text: not folded here
        {"@", "`", false},            // 0x40 and 0x60 differ by the case bit but are no letters
        {"[", "{", false},
        {"abc", "abcd", false},
        {"abc", "ab", false},
        {std::string_view("a\0b", 3), std::string_view("A\0c", 3), false},  // a NUL does not end the comparison
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equalsIgnoringASCIICase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringASCIICase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

// Every byte against the members of each class written out; bytes 0x80..0xFF, negative as a char, are in none.
TEST(TextASCIIClasses, EveryByte) {
    const std::string_view digits = "0123456789", letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
                           lowerHex = "0123456789abcdef", upperHex = "0123456789ABCDEF", spaces = " \t\n\v\f\r";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool digit = digits.find(c) != std::string_view::npos;
        const bool letter = letters.find(c) != std::string_view::npos;
        const std::size_t lower = lowerHex.find(c), upper = upperHex.find(c);
        const int value = lower != std::string_view::npos   ? static_cast<int>(lower)
                          : upper != std::string_view::npos ? static_cast<int>(upper)
                                                            : -1;
        EXPECT_EQ(isASCIIDigit(c), digit) << byte;
        EXPECT_EQ(isASCIIAlpha(c), letter) << byte;
        EXPECT_EQ(isASCIIAlphanumeric(c), digit || letter) << byte;
        EXPECT_EQ(isASCIIHexDigit(c), value >= 0) << byte;
        EXPECT_EQ(hexDigitValue(c), value) << byte;
        EXPECT_EQ(isASCIISpace(c), spaces.find(c) != std::string_view::npos) << byte;
    }
    // The neighbours of the digit ranges, and the bytes that start and end the upper half.
    for (const char c : {'g', 'G', '/', ':', '@', '`', '\x80', '\xFF'}) {
        EXPECT_FALSE(isASCIIHexDigit(c)) << c;
        EXPECT_EQ(hexDigitValue(c), -1) << c;
    }
    static_assert(hexDigitValue('f') == 15 && hexDigitValue('A') == 10 && isASCIISpace('\v') && !isASCIISpace('\0'));
}

}  // namespace
}  // namespace orvan::text

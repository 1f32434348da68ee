#pragma once

// Unicode text helpers over UTF-8 std::string / std::string_view.
//
// Invalid UTF-8: every function here reads its input the way sanitizeUTF8 writes it. Each maximal ill-formed
// subsequence (a stray continuation byte, a truncated sequence, an overlong form, an encoded surrogate, a value
// above U+10FFFF, a byte C0, C1 or F5..FF) stands for one U+FFFD REPLACEMENT CHARACTER. So invalid input never
// crashes, counts are counts of that replaced text, and every returned string is valid UTF-8 (prefixes are
// prefixes of the sanitized text).
//
// Locales are ICU locale identifiers ("en_US", "de", "sv_SE", "tr") or BCP 47 tags ("en-US", "tr-TR"). An empty,
// unknown or malformed identifier means the locale-neutral root rules: nothing here ever falls back to the
// machine's default locale.
//
// The functions that go through ICU (graphemes, normalisation, case, collation, words) throw TextError for
// input longer than 2^31 - 1 bytes, which ICU cannot address.
//
// All functions are safe to call from any thread.

#include "base/Error.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::text {

class TextError : public Error {
public:
    using Error::Error;
};

// ---- UTF-8 validity and scalars ----

bool isValidUTF8(std::string_view text);
// Replaces each maximal ill-formed subsequence with U+FFFD (EF BF BD); valid text comes back unchanged.
std::string sanitizeUTF8(std::string_view text);

// Unicode scalar values (code points other than surrogates).
std::size_t scalarCount(std::string_view text);
// The first maxScalars scalars.
std::string scalarPrefix(std::string_view text, std::size_t maxScalars);
// The longest prefix of at most maxBytes bytes that ends on a scalar boundary.
std::string utf8Prefix(std::string_view text, std::size_t maxBytes);

std::vector<char32_t> scalars(std::string_view text);
// Values that are not scalars (surrogates, above U+10FFFF) are written as U+FFFD.
std::string fromScalars(std::span<const char32_t> values);
std::string fromScalar(char32_t value);

// ---- Graphemes (extended grapheme clusters: the characters a reader sees) ----

std::size_t graphemeCount(std::string_view text);
// The first maxGraphemes clusters; a cluster (a letter with its marks, an emoji with modifiers or joined by
// ZWJ, a flag, CR LF) is never cut.
std::string graphemePrefix(std::string_view text, std::size_t maxGraphemes);
// The clusters in order, each as its own text (of the sanitized text).
std::vector<std::string> graphemes(std::string_view text);

// ---- Normalisation ----

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);
std::string nfkc(std::string_view text);
std::string nfkd(std::string_view text);

// ---- Case and diacritics ----

// Full Unicode case folding ("ß" -> "ss", "Σ"/"ς" -> "σ"); locale-independent.
std::string foldCase(std::string_view text);
// Removes nonspacing marks (general category Mn) after canonical decomposition, then recomposes: "é" -> "e",
// "Å" -> "A", "が" -> "か". Letters with no decomposition keep their form ("ø", "ł", "ß"), and so do
// compatibility characters ("ﬁ").
std::string foldDiacritics(std::string_view text);
// A comparison key: canonical decomposition, then full case folding when caseInsensitive, then mark removal
// when diacriticInsensitive, and NFC at the end. Two texts that should match under the chosen flags give
// byte-equal keys; the result is NFC even with both flags off.
std::string fold(std::string_view text, bool caseInsensitive, bool diacriticInsensitive);
// Full, context-aware case mapping under a locale's rules ("I" -> "ı" in "tr", final sigma in Greek).
std::string lowercased(std::string_view text, std::string_view locale);
std::string uppercased(std::string_view text, std::string_view locale);

// ---- ASCII case, for protocol and identifier texts ----
//
// For texts made of ASCII tokens: header names, media types, URL schemes and hosts, key names, ids, file
// extensions, enum and JSON key names. Only the letters A-Z and a-z change case. No locale is ever consulted
// (std::tolower and std::toupper follow the C locale, which the app takes from the environment), and every other
// byte, each byte of a UTF-8 sequence included, stays as it is. Text a person reads or writes is folded with
// lowercased(text, locale), uppercased or foldCase above instead.

constexpr char asciiLowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUppercase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string asciiLowercased(std::string_view text);
std::string asciiUppercased(std::string_view text);
// Same length, and equal byte for byte once A-Z are lowered.
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// ---- ASCII character classes, for protocol and identifier texts ----
//
// For the same texts as above: numbers in headers and on the wire, hex escapes, schemes, hosts, ids, key names.
// Each looks at one byte and at ASCII alone: no locale is ever consulted (the <cctype> functions follow the C
// locale, which the app takes from the environment, so in a single-byte locale a byte of a UTF-8 sequence may be
// a letter or a space there, and a negative char is undefined behaviour), and every byte 0x80..0xFF, each byte of
// a UTF-8 sequence included, is in none of these classes. Text a person reads or writes is classified by scalar
// with isLetter, isDigit, isAlphanumeric and isWhitespace above instead.

// 0-9.
constexpr bool isASCIIDigit(char c) { return c >= '0' && c <= '9'; }
// A-Z and a-z.
constexpr bool isASCIIAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// 0-9, A-Z and a-z.
constexpr bool isASCIIAlphanumeric(char c) { return isASCIIDigit(c) || isASCIIAlpha(c); }
// The value of a hexadecimal digit of either case: 0-9 give 0..9, a-f and A-F give 10..15; every other byte -1.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// 0-9, a-f and A-F.
constexpr bool isASCIIHexDigit(char c) { return hexDigitValue(c) >= 0; }
// The C locale's white space: space, \t, \n, \v, \f and \r.
constexpr bool isASCIISpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ---- Locale-aware search and ordering ----

// Case- and diacritic-insensitive containment under the locale's collation (primary strength): "Crème Brûlée"
// contains "creme", "Straße" contains "STRASSE". Letters the locale treats as letters of their own stay apart
// (in "sv", "ä" is not an "a"). An empty needle, or one made only of characters collation ignores, is
// contained in every text.
bool localizedContains(std::string_view haystack, std::string_view needle, std::string_view locale);

// Finder-like ordering: -1, 0 or 1. Collation under the locale with digit runs compared by numeric value
// ("file2" < "file10"); letters first, case and accents only break ties ("a" < "B", "a" < "A" < "b").
// Only canonically equivalent texts compare 0: texts that collate equal but differ ("file02" and "file2")
// are ordered by their NFC code points.
int localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale);

// Word-like segments in order (letters, numbers, kana, ideographs), as found by the locale's word breaker;
// spaces and punctuation between them are dropped.
std::vector<std::string> words(std::string_view text, std::string_view locale);

// ---- Properties of scalars ----

// Coarse general category. control is Cc only; format (Cf), surrogate, private use and unassigned are other.
enum class GeneralCategory { letter, mark, number, punctuation, symbol, separator, control, other };

// The 30 Unicode general categories.
enum class DetailedCategory {
    uppercaseLetter,       // Lu
    lowercaseLetter,       // Ll
    titlecaseLetter,       // Lt
    modifierLetter,        // Lm
    otherLetter,           // Lo
    nonspacingMark,        // Mn
    spacingMark,           // Mc
    enclosingMark,         // Me
    decimalNumber,         // Nd
    letterNumber,          // Nl
    otherNumber,           // No
    connectorPunctuation,  // Pc
    dashPunctuation,       // Pd
    openPunctuation,       // Ps
    closePunctuation,      // Pe
    initialPunctuation,    // Pi
    finalPunctuation,      // Pf
    otherPunctuation,      // Po
    mathSymbol,            // Sm
    currencySymbol,        // Sc
    modifierSymbol,        // Sk
    otherSymbol,           // So
    spaceSeparator,        // Zs
    lineSeparator,         // Zl
    paragraphSeparator,    // Zp
    control,               // Cc
    format,                // Cf
    surrogate,             // Cs
    privateUse,            // Co
    unassigned,            // Cn (also every value above U+10FFFF)
};

DetailedCategory detailedCategory(char32_t c);
GeneralCategory generalCategory(char32_t c);
GeneralCategory generalCategory(DetailedCategory category);
// The two-letter abbreviation: "Lu", "Nd", "Cn", ...
std::string_view abbreviation(DetailedCategory category);

// The character's Unicode name ("GRINNING FACE" for U+1F600); nullopt for characters without one (controls,
// unassigned, private use, surrogates, values above U+10FFFF).
std::optional<std::string> scalarName(char32_t c);
// The scalar with that Unicode name, or with that corrected name where Unicode fixed a misnaming, matched
// without regard to case; nullopt when none.
std::optional<char32_t> scalarFromName(std::string_view name);

// Emoji property (note that "0".."9", "#" and "*" have it, for keycap sequences).
bool isEmoji(char32_t c);
// Emoji_Presentation: shown as emoji by default, without U+FE0F.
bool isEmojiPresentation(char32_t c);
bool isExtendedPictographic(char32_t c);

// Whitespace and newlines: general category Z (space, line and paragraph separators), U+0009..U+000D and
// U+0085.
bool isWhitespace(char32_t c);
// General category L.
bool isLetter(char32_t c);
// Decimal digits of any script (general category Nd).
bool isDigit(char32_t c);
// Letters, marks and numbers (general categories L, M and N), so that words in scripts with combining vowel
// signs read as one run.
bool isAlphanumeric(char32_t c);

// Removes whitespace and newlines (isWhitespace) from both ends.
std::string trimWhitespace(std::string_view text);
// The same, as a view into `text` (a broken UTF-8 sequence is not white space).
std::string_view trimWhitespaceView(std::string_view text);
// Removes the white space of one line from both ends: spaces of every script and tabs (isWhitespace without the
// line breaks LF, VT, FF, CR, U+0085, U+2028 and U+2029). A view into `text`.
std::string_view trimSpaces(std::string_view text);

// ASCII sets of blank characters for trimAscii, for texts whose blank is a format's own rather than Unicode's.
inline constexpr std::string_view asciiWhitespace = " \t\n\v\f\r";  // the C locale's isspace
inline constexpr std::string_view spacesAndTabs = " \t";
// Removes the characters of `blanks` from both ends. A view into `text`.
std::string_view trimAscii(std::string_view text, std::string_view blanks = asciiWhitespace);

// The parts of `text` between `separator`s, empty ones included ("a::b" gives "a", "", "b"; "" gives one "").
std::vector<std::string_view> splitOn(std::string_view text, char separator);

}  // namespace orvan::text

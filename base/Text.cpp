/*
 * Handles UTF-8 text on top of ICU: validation and repair, scalars, graphemes, normalisation,
 * folding, words, character properties and trimming. decodeNext is the decoder that validation,
 * repair, scalar walks and scalar trimming step through text with. Functions that segment,
 * normalise or change the case of text first wrap it in CheckedText, so ICU gets valid UTF-8 and
 * its byte offsets refer to that view, which may differ from the caller's bytes. ICU failures in
 * those functions become TextError. Break iterators are cached per thread and must be given their
 * text before each use.
 */
#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace orvan::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxScalar = 0x10FFFF;

// Decodes the scalar at text[i] and moves i past it. For ill-formed input, moves i past the maximal
// ill-formed subsequence (at least one byte) and returns -1.
std::int32_t decodeNext(std::string_view text, std::size_t& i) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // There is no bounds check here: callers must ensure i < text.size(). Moving i before anything
    // can fail guarantees progress, so loops over broken input end.
    const unsigned char lead = p[i++];
    if (lead < 0x80) return lead;
    int trailing = 0;
    std::int32_t value = 0;
    // low and high bound the next trailing byte. Some leads narrow them for the first trailing
    // byte only, and the loop then restores the full range. For example, E0 80 80 fails because
    // 0x80 is below 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. They fall
    // through to the rejection below, as do stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;        // no overlong forms
        else if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;        // no overlong forms
        else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 0; k < trailing; ++k) {
        if (i >= n) return -1;
        const unsigned char byte = p[i];
        // i stays on the offending byte, which is then decoded as a new lead. E2 82 41 gives one
        // error covering two bytes, followed by a valid 'A'.
        if (byte < low || byte > high) return -1;
        // Each trailing byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC, the euro sign.
        value = (value << 6) | (byte & 0x3F);
        ++i;
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

// Surrogates are code points but not scalars, and UTF-8 may not encode them.
bool isScalar(char32_t c) { return c <= kMaxScalar && (c < 0xD800 || c > 0xDFFF); }

// Surrogates and values above U+10FFFF are written as U+FFFD, so what is appended is always valid
// UTF-8. As an example, U+1F600 takes the last branch and becomes F0 9F 98 80.
void appendUTF8(std::string& out, char32_t c) {
    if (!isScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The input as valid UTF-8: the text itself when it is valid, otherwise its sanitized copy.
class CheckedText {
public:
    // Valid text is borrowed, not copied, so this object must not outlive the caller's bytes. Only
    // broken text costs an allocation.
    explicit CheckedText(std::string_view text) : view_(text) {
        if (!isValidUTF8(text)) {
            storage_ = sanitizeUTF8(text);
            view_ = storage_;
        }
    }
    // After a repair view_ points into this object's own storage_, so a member-wise copy would
    // refer to the memory of the object it was copied from.
    CheckedText(const CheckedText&) = delete;
    CheckedText& operator=(const CheckedText&) = delete;
    std::string_view view() const { return view_; }

private:
    std::string storage_;
    std::string_view view_;
};

// ICU addresses text with 32-bit signed lengths.
std::int32_t icuLength(std::string_view text) {
    // Checked before the cast below, which would otherwise turn a larger size into a wrong or
    // negative length.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw TextError("text too long for Unicode processing");
    }
    return static_cast<std::int32_t>(text.size());
}

icu::StringPiece piece(std::string_view text) { return icu::StringPiece(text.data(), icuLength(text)); }

// U_FAILURE is true for errors only, so ICU's warning codes pass. ICU functions do nothing when
// handed a failed status, so a status must be checked or reset before it is used again.
void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw TextError(std::string(what) + " failed: " + u_errorName(status));
}

// An explicit locale; empty, unknown or malformed identifiers give root, never the process default.
icu::Locale textLocale(std::string_view identifier) {
    // An embedded NUL would end the identifier early at c_str(), and a different locale than the
    // one given would be looked up.
    if (identifier.empty() || identifier.find('\0') != std::string_view::npos) return icu::Locale::getRoot();
    icu::Locale locale(std::string(identifier).c_str());
    if (locale.isBogus()) return icu::Locale::getRoot();
    return locale;
}

// openUTF8 lets ICU allocate the UText, and utext_close releases both its resources and that
// allocation.
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// A UText over valid UTF-8: break iterators then report byte offsets into it.
UTextPtr openUTF8(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the bytes without copying them. Callers therefore declare their
    // CheckedText first, so that it is destroyed after the UText.
    UTextPtr ut(utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(icuLength(text)), &status));
    check(status, "opening text");
    return ut;
}

// Break iterators are not safe to share between threads: each thread keeps its own.
icu::BreakIterator& characterBreaker() {
    // The iterator keeps referring to the text of the previous call, which may be gone, so every
    // user calls setText before moving it.
    thread_local std::unique_ptr<icu::BreakIterator> breaker;
    if (!breaker) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) throw TextError("grapheme break rules unavailable");
        // Stored only once it has been built successfully, so a failed attempt is repeated on the
        // next call.
        breaker = std::move(made);
    }
    return *breaker;
}

icu::BreakIterator& wordBreaker(const icu::Locale& locale) {
    // Limits the iterators each thread keeps, since locale identifiers come from callers and may
    // vary without bound.
    constexpr std::size_t kMaxCached = 8;
    thread_local std::map<std::string, std::unique_ptr<icu::BreakIterator>> breakers;
    const std::string key = locale.getName();
    auto found = breakers.find(key);
    if (found != breakers.end()) return *found->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status) || !made) throw TextError("word break rules unavailable");
    // A ninth locale drops the eight cached iterators. That invalidates references returned
    // earlier, so a caller must finish with one iterator before asking for another. Building the
    // new iterator first leaves the cache intact if that fails.
    if (breakers.size() >= kMaxCached) breakers.clear();
    return *breakers.emplace(key, std::move(made)).first->second;
}

using NormalizerGetter = const icu::Normalizer2* (*)(UErrorCode&);

// Shared body of the four normal forms; the getter picks the ICU normalizer, which ICU owns and
// which must not be deleted.
std::string normalize(std::string_view input, NormalizerGetter getter) {
    CheckedText text(input);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = getter(status);
    check(status, "loading normalization data");
    const icu::StringPiece source = piece(text.view());
    // Text already in the wanted form is returned without being rewritten. If the test itself
    // fails, the full normalisation is still tried.
    if (normalizer->isNormalizedUTF8(source, status) && U_SUCCESS(status)) return std::string(text.view());
    // A failure left over from the test would make normalizeUTF8 return without writing anything.
    status = U_ZERO_ERROR;
    std::string out;
    out.reserve(text.view().size());
    icu::StringByteSink<std::string> sink(&out);
    normalizer->normalizeUTF8(0, source, sink, nullptr, status);
    check(status, "normalization");
    return out;
}

// Works on decomposed text: a precomposed "é" is a single letter and would be kept whole. Spacing
// and enclosing marks stay. The input must be valid UTF-8, because the decoder's -1 is not handled
// here.
std::string removeNonspacingMarks(std::string_view validText) {
    std::string out;
    out.reserve(validText.size());
    std::size_t i = 0;
    while (i < validText.size()) {
        const std::size_t start = i;
        const std::int32_t c = decodeNext(validText, i);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(validText.substr(start, i - start));
    }
    return out;
}

}  // namespace

// ---- UTF-8 validity and scalars ----

bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain ASCII eight bytes at a time: whole files go through here.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            // memcpy reads the eight bytes without needing text.data() + i to be aligned.
            std::memcpy(&word, text.data() + i, 8);
            // The mask tests the top bit of every byte, so the result does not depend on byte
            // order. One non-ASCII byte sends the whole word to the slower path below.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (decodeNext(text, i) < 0) return false;
    }
    return true;
}

// Each ill-formed subsequence becomes one U+FFFD. That takes three bytes, so a single stray byte
// makes the result longer than the input and the reserved size is only a starting point.
std::string sanitizeUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        if (decodeNext(text, i) < 0) appendUTF8(out, kReplacement);
        else out.append(text.substr(start, i - start));
    }
    return out;
}

// An ill-formed subsequence counts as one, which matches the length of scalars() and the count
// after sanitizeUTF8().
std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        decodeNext(text, i);
        ++count;
    }
    return count;
}

std::string scalarPrefix(std::string_view input, std::size_t maxScalars) {
    CheckedText text(input);
    const std::string_view view = text.view();
    std::size_t count = 0;
    // In valid UTF-8 every byte that is not a continuation byte starts a scalar. For "aéb" and a
    // limit of 2, the scan counts 'a' and 'é', then stops at 'b' and returns the three bytes
    // before it.
    for (std::size_t i = 0; i < view.size(); ++i) {
        if (isContinuationByte(view[i])) continue;
        if (count == maxScalars) return std::string(view.substr(0, i));
        ++count;
    }
    return std::string(view);
}

std::string utf8Prefix(std::string_view input, std::size_t maxBytes) {
    CheckedText text(input);
    const std::string_view view = text.view();
    if (view.size() <= maxBytes) return std::string(view);
    // view[end] is the first byte cut off; if it continues a scalar, the cut moves back to that
    // scalar's lead byte. For "a€" (61 E2 82 AC) and a limit of 3, end goes 3, 2, 1 and the result
    // is "a". The limit applies to the repaired text.
    std::size_t end = maxBytes;
    while (end > 0 && isContinuationByte(view[end])) --end;
    return std::string(view.substr(0, end));
}

std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    // A scalar takes at least one byte, so the byte count is an upper bound and the vector never
    // has to grow.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::int32_t c = decodeNext(text, i);
        out.push_back(c < 0 ? kReplacement : static_cast<char32_t>(c));
    }
    return out;
}

// Values that are not scalars come out as U+FFFD, so the result is valid UTF-8 whatever the input.
std::string fromScalars(std::span<const char32_t> values) {
    std::string out;
    out.reserve(values.size());
    for (char32_t c : values) appendUTF8(out, c);
    return out;
}

std::string fromScalar(char32_t value) {
    std::string out;
    appendUTF8(out, value);
    return out;
}

// ---- Graphemes ----

std::size_t graphemeCount(std::string_view input) {
    CheckedText text(input);
    if (text.view().empty()) return 0;
    UTextPtr ut = openUTF8(text.view());
    icu::BreakIterator& breaker = characterBreaker();
    UErrorCode status = U_ZERO_ERROR;
    breaker.setText(ut.get(), status);
    check(status, "grapheme segmentation");
    std::size_t count = 0;
    // first() moves to offset 0, which is not counted; each later boundary closes one grapheme. An
    // "e" with a combining U+0301, then "x", has boundaries at 0, 3 and 4, giving 2.
    breaker.first();
    while (breaker.next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::vector<std::string> graphemes(std::string_view input) {
    CheckedText text(input);
    std::vector<std::string> out;
    if (text.view().empty()) return out;
    UTextPtr ut = openUTF8(text.view());
    icu::BreakIterator& breaker = characterBreaker();
    UErrorCode status = U_ZERO_ERROR;
    breaker.setText(ut.get(), status);
    check(status, "grapheme segmentation");
    // Neighbouring boundaries delimit one grapheme, and both are byte offsets into text.view(), so
    // they can be used in substr directly.
    std::int32_t start = breaker.first();
    for (std::int32_t end = breaker.next(); end != icu::BreakIterator::DONE; end = breaker.next()) {
        out.emplace_back(text.view().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return out;
}

std::string graphemePrefix(std::string_view input, std::size_t maxGraphemes) {
    CheckedText text(input);
    if (text.view().empty() || maxGraphemes == 0) return {};
    UTextPtr ut = openUTF8(text.view());
    icu::BreakIterator& breaker = characterBreaker();
    UErrorCode status = U_ZERO_ERROR;
    breaker.setText(ut.get(), status);
    check(status, "grapheme segmentation");
    std::int32_t end = breaker.first();
    // Stops at the limit without segmenting the rest of the text. If the text has fewer graphemes,
    // end stays at the last boundary and everything is returned.
    for (std::size_t k = 0; k < maxGraphemes; ++k) {
        const std::int32_t next = breaker.next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return std::string(text.view().substr(0, static_cast<std::size_t>(end)));
}

// ---- Normalisation ----

std::string nfc(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFCInstance); }
std::string nfd(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFDInstance); }
// The compatibility forms also replace presentation variants: the ligature U+FB01 becomes the two
// letters "fi", so the original cannot be recovered.
std::string nfkc(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFKCInstance); }
std::string nfkd(std::string_view text) { return normalize(text, &icu::Normalizer2::getNFKDInstance); }

// ---- Case and diacritics ----

std::string foldCase(std::string_view input) {
    CheckedText text(input);
    std::string out;
    out.reserve(text.view().size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece(text.view()), sink, nullptr, status);
    check(status, "case folding");
    return out;
}

// "é" is split into "e" and U+0301, the mark is dropped, and the rest is recomposed. Letters
// without a decomposition, such as "ø", stay as they are, and case is kept.
std::string foldDiacritics(std::string_view text) { return nfc(removeNonspacingMarks(nfd(text))); }

std::string fold(std::string_view text, bool caseInsensitive, bool diacriticInsensitive) {
    std::string key = nfd(text);
    // Case folding can leave text that is no longer decomposed, so it is decomposed again before
    // marks are looked for. With both flags set, "É" goes through "E" plus accent and "e" plus
    // accent to "e".
    if (caseInsensitive) key = nfd(foldCase(key));
    if (diacriticInsensitive) key = removeNonspacingMarks(key);
    return nfc(key);
}

namespace {

using CaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*, UErrorCode&);

std::string mapCase(std::string_view input, std::string_view locale, CaseMapping mapping, const char* what) {
    CheckedText text(input);
    const icu::Locale resolved = textLocale(locale);
    std::string out;
    out.reserve(text.view().size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale's name is "" (an empty name, not a null one, which would mean the process default).
    mapping(resolved.getName(), 0, piece(text.view()), sink, nullptr, status);
    check(status, what);
    return out;
}

}  // namespace

// The locale can change the result: "I" becomes "i" under root but the dotless "ı" under "tr".
std::string lowercased(std::string_view input, std::string_view locale) {
    return mapCase(input, locale, &icu::CaseMap::utf8ToLower, "lower-casing");
}

// The result can be longer than the input: "ß" becomes "SS".
std::string uppercased(std::string_view input, std::string_view locale) {
    return mapCase(input, locale, &icu::CaseMap::utf8ToUpper, "upper-casing");
}

// ---- Words ----

std::vector<std::string> words(std::string_view input, std::string_view locale) {
    CheckedText text(input);
    std::vector<std::string> out;
    if (text.view().empty()) return out;
    UTextPtr ut = openUTF8(text.view());
    icu::BreakIterator& breaker = wordBreaker(textLocale(locale));
    UErrorCode status = U_ZERO_ERROR;
    breaker.setText(ut.get(), status);
    check(status, "word segmentation");
    std::int32_t start = breaker.first();
    // start advances for skipped segments too; otherwise the next word would include the space or
    // punctuation before it.
    for (std::int32_t end = breaker.next(); end != icu::BreakIterator::DONE; start = end, end = breaker.next()) {
        // The rule status describes the segment that ends at the current boundary. Values below
        // this limit mark spaces and punctuation, so "Hello, world" yields two words from four
        // segments.
        if (breaker.getRuleStatus() >= UBRK_WORD_NONE_LIMIT) {
            out.emplace_back(
                text.view().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        }
    }
    return out;
}

// ---- Properties of scalars ----

DetailedCategory detailedCategory(char32_t c) {
    // Surrogates pass this guard and get their own category below; only values outside the Unicode
    // range are answered here.
    if (c > kMaxScalar) return DetailedCategory::unassigned;
    switch (static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)))) {
        case U_UPPERCASE_LETTER: return DetailedCategory::uppercaseLetter;
        case U_LOWERCASE_LETTER: return DetailedCategory::lowercaseLetter;
        case U_TITLECASE_LETTER: return DetailedCategory::titlecaseLetter;
        case U_MODIFIER_LETTER: return DetailedCategory::modifierLetter;
        case U_OTHER_LETTER: return DetailedCategory::otherLetter;
        case U_NON_SPACING_MARK: return DetailedCategory::nonspacingMark;
        case U_COMBINING_SPACING_MARK: return DetailedCategory::spacingMark;
        case U_ENCLOSING_MARK: return DetailedCategory::enclosingMark;
        case U_DECIMAL_DIGIT_NUMBER: return DetailedCategory::decimalNumber;
        case U_LETTER_NUMBER: return DetailedCategory::letterNumber;
        case U_OTHER_NUMBER: return DetailedCategory::otherNumber;
        case U_CONNECTOR_PUNCTUATION: return DetailedCategory::connectorPunctuation;
        case U_DASH_PUNCTUATION: return DetailedCategory::dashPunctuation;
        case U_START_PUNCTUATION: return DetailedCategory::openPunctuation;
        case U_END_PUNCTUATION: return DetailedCategory::closePunctuation;
        case U_INITIAL_PUNCTUATION: return DetailedCategory::initialPunctuation;
        case U_FINAL_PUNCTUATION: return DetailedCategory::finalPunctuation;
        case U_OTHER_PUNCTUATION: return DetailedCategory::otherPunctuation;
        case U_MATH_SYMBOL: return DetailedCategory::mathSymbol;
        case U_CURRENCY_SYMBOL: return DetailedCategory::currencySymbol;
        case U_MODIFIER_SYMBOL: return DetailedCategory::modifierSymbol;
        case U_OTHER_SYMBOL: return DetailedCategory::otherSymbol;
        case U_SPACE_SEPARATOR: return DetailedCategory::spaceSeparator;
        case U_LINE_SEPARATOR: return DetailedCategory::lineSeparator;
        case U_PARAGRAPH_SEPARATOR: return DetailedCategory::paragraphSeparator;
        case U_CONTROL_CHAR: return DetailedCategory::control;
        case U_FORMAT_CHAR: return DetailedCategory::format;
        case U_SURROGATE: return DetailedCategory::surrogate;
        case U_PRIVATE_USE_CHAR: return DetailedCategory::privateUse;
        default: return DetailedCategory::unassigned;
    }
}

// Control characters form a group of their own, although their abbreviation "Cc" shares its first
// letter with the categories grouped as other.
GeneralCategory generalCategory(DetailedCategory category) {
    switch (category) {
        case DetailedCategory::uppercaseLetter:
        case DetailedCategory::lowercaseLetter:
        case DetailedCategory::titlecaseLetter:
        case DetailedCategory::modifierLetter:
        case DetailedCategory::otherLetter: return GeneralCategory::letter;
        case DetailedCategory::nonspacingMark:
        case DetailedCategory::spacingMark:
        case DetailedCategory::enclosingMark: return GeneralCategory::mark;
        case DetailedCategory::decimalNumber:
        case DetailedCategory::letterNumber:
        case DetailedCategory::otherNumber: return GeneralCategory::number;
        case DetailedCategory::connectorPunctuation:
        case DetailedCategory::dashPunctuation:
        case DetailedCategory::openPunctuation:
        case DetailedCategory::closePunctuation:
        case DetailedCategory::initialPunctuation:
        case DetailedCategory::finalPunctuation:
        case DetailedCategory::otherPunctuation: return GeneralCategory::punctuation;
        case DetailedCategory::mathSymbol:
        case DetailedCategory::currencySymbol:
        case DetailedCategory::modifierSymbol:
        case DetailedCategory::otherSymbol: return GeneralCategory::symbol;
        case DetailedCategory::spaceSeparator:
        case DetailedCategory::lineSeparator:
        case DetailedCategory::paragraphSeparator: return GeneralCategory::separator;
        case DetailedCategory::control: return GeneralCategory::control;
        case DetailedCategory::format:
        case DetailedCategory::surrogate:
        case DetailedCategory::privateUse:
        case DetailedCategory::unassigned: return GeneralCategory::other;
    }
    // Reached only for a value that no case lists. Without a default case, compilers can warn when
    // a new enumerator is not handled.
    return GeneralCategory::other;
}

GeneralCategory generalCategory(char32_t c) { return generalCategory(detailedCategory(c)); }

// The views refer to string literals, so they stay valid for the life of the program.
std::string_view abbreviation(DetailedCategory category) {
    switch (category) {
        case DetailedCategory::uppercaseLetter: return "Lu";
        case DetailedCategory::lowercaseLetter: return "Ll";
        case DetailedCategory::titlecaseLetter: return "Lt";
        case DetailedCategory::modifierLetter: return "Lm";
        case DetailedCategory::otherLetter: return "Lo";
        case DetailedCategory::nonspacingMark: return "Mn";
        case DetailedCategory::spacingMark: return "Mc";
        case DetailedCategory::enclosingMark: return "Me";
        case DetailedCategory::decimalNumber: return "Nd";
        case DetailedCategory::letterNumber: return "Nl";
        case DetailedCategory::otherNumber: return "No";
        case DetailedCategory::connectorPunctuation: return "Pc";
        case DetailedCategory::dashPunctuation: return "Pd";
        case DetailedCategory::openPunctuation: return "Ps";
        case DetailedCategory::closePunctuation: return "Pe";
        case DetailedCategory::initialPunctuation: return "Pi";
        case DetailedCategory::finalPunctuation: return "Pf";
        case DetailedCategory::otherPunctuation: return "Po";
        case DetailedCategory::mathSymbol: return "Sm";
        case DetailedCategory::currencySymbol: return "Sc";
        case DetailedCategory::modifierSymbol: return "Sk";
        case DetailedCategory::otherSymbol: return "So";
        case DetailedCategory::spaceSeparator: return "Zs";
        case DetailedCategory::lineSeparator: return "Zl";
        case DetailedCategory::paragraphSeparator: return "Zp";
        case DetailedCategory::control: return "Cc";
        case DetailedCategory::format: return "Cf";
        case DetailedCategory::surrogate: return "Cs";
        case DetailedCategory::privateUse: return "Co";
        case DetailedCategory::unassigned: return "Cn";
    }
    return "Cn";
}

std::optional<std::string> scalarName(char32_t c) {
    if (!isScalar(c)) return std::nullopt;
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    // A length of 0 means the scalar has no name, as with control characters such as U+000A. A
    // length that fills the buffer means the name did not fit.
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<std::int32_t>(sizeof buffer)) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<char32_t> scalarFromName(std::string_view name) {
    // Longer than any Unicode name; such input is rejected before it reaches ICU.
    constexpr std::size_t kMaxNameLength = 128;
    // An embedded NUL would cut the name short at c_str() and could match the name before it.
    if (name.empty() || name.size() > kMaxNameLength || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string terminated(name);
    for (UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
        // A fresh status for each round: a failure from the first lookup would stop the alias
        // lookup from running.
        UErrorCode status = U_ZERO_ERROR;
        const UChar32 c = u_charFromName(choice, terminated.c_str(), &status);
        // The status has to be tested as well as the value, because on failure ICU returns 0xFFFF,
        // which isScalar accepts.
        if (U_SUCCESS(status) && c >= 0 && isScalar(static_cast<char32_t>(c))) return static_cast<char32_t>(c);
    }
    return std::nullopt;
}

// This is the Unicode Emoji property, which also covers the digits, '#' and '*', so isEmoji(U'1')
// is true.
bool isEmoji(char32_t c) { return c <= kMaxScalar && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI); }

// Narrower than isEmoji: true only for scalars shown as emoji by default, so U'1' and the heart
// U+2764 are excluded.
bool isEmojiPresentation(char32_t c) {
    return c <= kMaxScalar && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}

bool isExtendedPictographic(char32_t c) {
    return c <= kMaxScalar && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

bool isWhitespace(char32_t c) {
    // Tab through carriage return and U+0085 have the category control, so the separator test
    // below would miss them. The zero-width space U+200B is a format character and does not count
    // as whitespace.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    return generalCategory(c) == GeneralCategory::separator;
}

bool isLetter(char32_t c) { return generalCategory(c) == GeneralCategory::letter; }

// Accepts the decimal digits of every script, such as U+0663, so a true result does not mean '0'
// to '9'. Superscript "²" is in another number category and is refused.
bool isDigit(char32_t c) { return detailedCategory(c) == DetailedCategory::decimalNumber; }

// Marks count, so a letter written with separate combining accents passes scalar by scalar. All
// three number categories count too, including "½".
bool isAlphanumeric(char32_t c) {
    const GeneralCategory category = generalCategory(c);
    return category == GeneralCategory::letter || category == GeneralCategory::mark ||
           category == GeneralCategory::number;
}

// Empty parts are kept and there is always at least one part: "a,,b" gives "a", "" and "b", and a
// trailing separator adds a final empty part. The parts are views into the caller's text.
std::vector<std::string_view> splitOn(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

namespace {

// `text` from its first to its last scalar that is not `blank`; a broken sequence is never blank.
template <class Blank>
std::string_view trimScalars(std::string_view text, Blank blank) {
    // text.size() stands for "nothing found yet", as no scalar can start there. For "  a b ",
    // first becomes 2 and last moves to 3 and then 5, which gives "a b" with its inner space.
    std::size_t first = text.size();
    std::size_t last = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const std::int32_t c = decodeNext(text, i);
        if (c < 0 || !blank(static_cast<char32_t>(c))) {
            if (first == text.size()) first = start;
            last = i;
        }
    }
    return first == text.size() ? std::string_view() : text.substr(first, last - first);
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string trimWhitespace(std::string_view input) {
    CheckedText text(input);
    // Returned as a copy because the trimmed view may point into the CheckedText, which is
    // destroyed on return.
    return std::string(trimWhitespaceView(text.view()));
}

// Borrows from the caller and repairs nothing: ill-formed bytes stay in the result and stop the
// trimming.
std::string_view trimWhitespaceView(std::string_view text) {
    return trimScalars(text, [](char32_t c) { return isWhitespace(c); });
}

// Line breaks stop the trimming, so " \n a " becomes "\n a".
std::string_view trimSpaces(std::string_view text) {
    return trimScalars(text, [](char32_t c) { return isWhitespace(c) && !isLineBreak(c); });
}

// blanks is a set of single bytes, not a string to match. It should hold ASCII only, since bytes
// of a longer sequence would be trimmed one by one and could split a scalar.
std::string_view trimAscii(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The backward search cannot fail, since the forward search has already found a byte to keep.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLowercase(c);
    return out;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUppercase(c);
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    // Comparing sizes first is valid because the mapping is one char to one char, and it keeps
    // b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLowercase(a[i]) != asciiLowercase(b[i])) return false;
    }
    return true;
}

}  // namespace orvan::text

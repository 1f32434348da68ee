#include "base/Collation.h"

#include "base/Text.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/sortkey.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace orvan::text {

namespace {

// The input as valid UTF-8: the text itself when it is valid, otherwise its sanitized copy.
class ValidText {
public:
    explicit ValidText(std::string_view text) : view_(text) {
        if (!isValidUTF8(text)) {
            storage_ = sanitizeUTF8(text);
            view_ = storage_;
        }
        if (view_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            throw TextError("text too long for collation");
        }
    }
    ValidText(const ValidText&) = delete;
    ValidText& operator=(const ValidText&) = delete;
    std::string_view view() const { return view_; }
    icu::StringPiece piece() const { return icu::StringPiece(view_.data(), static_cast<std::int32_t>(view_.size())); }
    icu::UnicodeString unicode() const { return icu::UnicodeString::fromUTF8(piece()); }

private:
    std::string storage_;
    std::string_view view_;
};

icu::Locale localeFor(std::string_view identifier) {
    if (identifier.empty() || identifier.find('\0') != std::string_view::npos) return icu::Locale::getRoot();
    icu::Locale locale(std::string(identifier).c_str());
    if (locale.isBogus()) return icu::Locale::getRoot();
    return locale;
}

// The locale whose collation rules a collator follows. ICU names the C and POSIX locales of a session
// en_US_POSIX, whose rules order characters as their ASCII codes do and make upper and lower case different
// letters ("q" would not find "Quarterly"): a session under the C locale compares and searches under the root
// rules, as an English one does. Keywords of the request ("@colcasefirst=upper") are kept.
icu::Locale collationLocaleFor(std::string_view identifier) {
    icu::Locale locale = localeFor(identifier);
    if (std::strcmp(locale.getLanguage(), "en") != 0 || std::strcmp(locale.getVariant(), "POSIX") != 0) return locale;
    const char* keywords = std::strchr(locale.getName(), '@');
    if (keywords == nullptr) return icu::Locale::getRoot();
    icu::Locale root(keywords);
    return root.isBogus() ? icu::Locale::getRoot() : root;
}

icu::Collator::ECollationStrength icuStrength(Collator::Strength strength) {
    switch (strength) {
        case Collator::Strength::primary: return icu::Collator::PRIMARY;
        case Collator::Strength::secondary: return icu::Collator::SECONDARY;
        case Collator::Strength::tertiary: return icu::Collator::TERTIARY;
        case Collator::Strength::quaternary: return icu::Collator::QUATERNARY;
        case Collator::Strength::identical: return icu::Collator::IDENTICAL;
    }
    return icu::Collator::TERTIARY;
}

std::unique_ptr<icu::RuleBasedCollator> openCollator(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !made) return nullptr;
    auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(made.get());
    if (!ruleBased) return nullptr;
    made.release();
    return std::unique_ptr<icu::RuleBasedCollator>(ruleBased);
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Bytes of UTF-8 taken by the UTF-16 units [0, end) of text.
std::size_t utf8Offset(const icu::UnicodeString& text, std::int32_t end) {
    std::size_t bytes = 0;
    std::int32_t i = 0;
    while (i < end) {
        const UChar32 c = text.char32At(i);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        i += U16_LENGTH(c);
    }
    return bytes;
}

// ---- Prepared search ----
//
// ICU's text search compares the needle's collation elements, those of its weight at the strength, with a
// run of the haystack's, and then keeps the run only where it starts and ends on whole characters (and
// grapheme clusters) of the haystack. So a haystack whose elements do not hold the needle's in a row holds no
// match, and where every character around and inside such a run is plain (it stands alone for collation and
// for grapheme breaking), the run is a match. A plain character is one that no contraction of the rules joins to
// the characters before it, is unchanged by canonical decomposition, never joins its neighbours into one
// grapheme cluster, and weighs one element (with a continuation for a long primary). Everything else is left
// to ICU's search.

// 32-bit collation elements (CollationElementIterator's): the second half of a long primary carries this.
constexpr std::uint32_t kContinuation = 0xC0;
bool isContinuation(std::uint32_t element) { return (element & kContinuation) == kContinuation; }

// Texts longer than this are searched by ICU alone: their elements would take about twice their size.
constexpr std::size_t kMaxPreparedBytes = 256 * 1024;

// A prepared text keeps each element as the number its collator gave its masked weight (a collator numbers
// the weights it meets, up to kNumbers of them: a text few characters weigh in only a few), with two marks.
constexpr std::uint16_t kNumbers = 0x3FFF;     // the number's bits, and the most numbers
constexpr std::uint16_t kPlain = 0x4000;       // the element belongs to a plain character
constexpr std::uint16_t kCleanStart = 0x8000;  // it begins a plain character that follows a plain one or the start

struct CharacterWeight {
    std::uint16_t first = 0;   // the number of its masked weight; 0 for a character that is not plain
    std::uint16_t second = 0;  // its continuation's (0: none or ignorable)
};

struct WeightBlock {
    std::array<CharacterWeight, 256> characters;
};

// The part of an element that counts at a strength, as ICU's search weighs it (primary 16 bits, secondary 8,
// tertiary 8 of each 32-bit element).
std::uint32_t strengthMask(Collator::Strength strength) {
    switch (strength) {
        case Collator::Strength::primary: return 0xFFFF0000u;
        case Collator::Strength::secondary: return 0xFFFFFF00u;
        default: return 0xFFFFFFFFu;
    }
}

// The masked, non-ignorable elements of `text` in order.
void appendElements(const icu::RuleBasedCollator& collator, const icu::UnicodeString& text, std::uint32_t mask,
                    std::vector<std::uint32_t>& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::CollationElementIterator> elements(collator.createCollationElementIterator(text));
    if (!elements) throw TextError("collation failed: no element iterator");
    for (;;) {
        const std::int32_t element = elements->next(status);
        if (U_FAILURE(status)) throw TextError(std::string("collation failed: ") + u_errorName(status));
        if (element == icu::CollationElementIterator::NULLORDER) return;
        const std::uint32_t weight = static_cast<std::uint32_t>(element) & mask;
        if (weight != 0) out.push_back(weight);
    }
}

}  // namespace

// The ICU collator is opened and configured once, with the first use (opening one reads the locale's rules and
// the collation data: a program that makes collators at its start and uses them later does not pay at its start),
// and only read afterwards: ICU allows concurrent use of a collator's const operations (compare, sort keys)
// from many threads. Searching needs a mutable collator, so each search works on its own clone.
struct Collator::Impl {
    std::string requested;
    Options options;
    std::once_flag opened;
    std::unique_ptr<icu::RuleBasedCollator> collator;
    std::string locale;
    // The elements' bits that count at the strength; 0 where prepared search is off (numeric digits, shifted
    // punctuation, a case level or strengths above tertiary weigh elements in ways it does not follow).
    std::uint32_t mask = 0;

    // The weights of single characters, by blocks of 256 code points, each made when first needed. Guarded
    // by weightsMutex, as the collator is shared between threads.
    std::mutex weightsMutex;
    bool unsafeLoaded = false;
    icu::UnicodeSet unsafe;  // characters that contractions (with prefixes) join to the ones before them
    std::vector<std::unique_ptr<WeightBlock>> blocks;
    std::unordered_map<std::uint32_t, std::uint16_t> numbers;  // masked weights by number, from 1
    std::uint64_t serial = 0;                                  // no other collator of the process has it

    const CharacterWeight& weightOf(UChar32 c);  // with weightsMutex held
    // A masked weight's number; 0 once all are given. With weightsMutex held.
    std::uint16_t numberOf(std::uint32_t weight) {
        if (const auto it = numbers.find(weight); it != numbers.end()) return it->second;
        if (numbers.size() >= kNumbers) return 0;
        const auto number = static_cast<std::uint16_t>(numbers.size() + 1);
        numbers.emplace(weight, number);
        return number;
    }
    // The numbers of masked weights, appended; false (some appended) once all numbers are given.
    bool appendNumbers(const std::vector<std::uint32_t>& weights, std::vector<std::uint16_t>& out) {
        for (const std::uint32_t weight : weights) {
            const std::uint16_t number = numberOf(weight);
            if (number == 0) return false;
            out.push_back(number);
        }
        return true;
    }

    // Throws TextError when no collation rules can be opened (and tries again at the next use).
    const icu::RuleBasedCollator& ready() {
        std::call_once(opened, [this] { open(); });
        return *collator;
    }
    // The serial, mask and weights are the opened collator's.
    std::uint64_t openedSerial() {
        ready();
        return serial;
    }

    void open() {
        auto made = openCollator(collationLocaleFor(requested));
        if (!made) made = openCollator(icu::Locale::getRoot());
        if (!made) throw TextError("collation rules unavailable");
        UErrorCode status = U_ZERO_ERROR;
        made->setStrength(icuStrength(options.strength));
        made->setAttribute(UCOL_NUMERIC_COLLATION, options.numeric ? UCOL_ON : UCOL_OFF, status);
        // Canonically equivalent texts (composed or decomposed accents) always collate equal.
        made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        if (U_FAILURE(status)) throw TextError(std::string("configuring collation failed: ") + u_errorName(status));
        locale = made->getLocale(ULOC_VALID_LOCALE, status).getName();
        static std::atomic<std::uint64_t> serials{1};
        serial = serials++;
        const bool shifted = made->getAttribute(UCOL_ALTERNATE_HANDLING, status) == UCOL_SHIFTED;
        const bool caseLevel = made->getAttribute(UCOL_CASE_LEVEL, status) == UCOL_ON;
        if (U_FAILURE(status)) throw TextError(std::string("configuring collation failed: ") + u_errorName(status));
        if (!shifted && !caseLevel && !options.numeric && options.strength <= Strength::tertiary) {
            mask = strengthMask(options.strength);
        }
        collator = std::move(made);
    }
};

const CharacterWeight& Collator::Impl::weightOf(UChar32 c) {
    if (!unsafeLoaded) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet contractions;
        // The C interface is the public one for this; a UCollator is the C++ collator itself.
        // Expansions need no list: a character weighing more than one element is never plain (below).
        ucol_getContractionsAndExpansions(collator->toUCollator(), contractions.toUSet(), nullptr, true, &status);
        if (U_FAILURE(status)) throw TextError(std::string("collation failed: ") + u_errorName(status));
        icu::UnicodeSetIterator each(contractions);
        while (each.next()) {
            if (!each.isString()) continue;  // a lone character: no contraction
            // Only the characters after the first: a contraction's first character weighs alone unless one of
            // these follows it, and a text that holds plain and other characters is checked whole (below). Every
            // contraction holds one character that is not plain.
            // The rules' own markers (noncharacters that lead contractions of script boundaries) go instead.
            const icu::UnicodeString& string = each.getString();
            if (u_hasBinaryProperty(string.char32At(0), UCHAR_NONCHARACTER_CODE_POINT)) {
                unsafe.add(string.char32At(0));
                continue;
            }
            for (std::int32_t i = string.moveIndex32(0, 1); i < string.length(); i = string.moveIndex32(i, 1)) {
                unsafe.add(string.char32At(i));
            }
        }
        unsafe.removeAllStrings();
        unsafe.freeze();
        unsafeLoaded = true;
        blocks.resize(0x110000 / 256);
    }
    auto& block = blocks[static_cast<std::size_t>(c) >> 8];
    if (!block) {
        block = std::make_unique<WeightBlock>();
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status)) throw TextError(std::string("normalization unavailable: ") + u_errorName(status));
        std::unique_ptr<icu::CollationElementIterator> elements(
            collator->createCollationElementIterator(icu::UnicodeString()));
        if (!elements) throw TextError("collation failed: no element iterator");
        const UChar32 base = c & ~0xFF;
        for (UChar32 each = base; each < base + 256; ++each) {
            if (each == '\r' || U_IS_SURROGATE(each) || unsafe.contains(each) || !nfd->isInert(each)) continue;
            const auto breaking = u_getIntPropertyValue(each, UCHAR_GRAPHEME_CLUSTER_BREAK);
            if (breaking != U_GCB_OTHER && breaking != U_GCB_CONTROL && breaking != U_GCB_LF) continue;
            elements->setText(icu::UnicodeString(each), status);
            std::array<std::int32_t, 3> got{};
            for (auto& element : got) element = elements->next(status);
            if (U_FAILURE(status)) throw TextError(std::string("collation failed: ") + u_errorName(status));
            constexpr auto none = icu::CollationElementIterator::NULLORDER;
            const auto first = static_cast<std::uint32_t>(got[0]);
            if (got[0] == none || isContinuation(first) || (first & mask) == 0 || got[2] != none) continue;
            if (got[1] != none && !isContinuation(static_cast<std::uint32_t>(got[1]))) continue;
            const std::uint32_t continued = got[1] == none ? 0 : static_cast<std::uint32_t>(got[1]) & mask;
            const std::uint16_t number = numberOf(first & mask);
            const std::uint16_t next = continued == 0 ? 0 : numberOf(continued);
            if (number == 0 || (continued != 0 && next == 0)) continue;
            block->characters[static_cast<std::size_t>(each - base)] = {number, next};
        }
    }
    return block->characters[static_cast<std::size_t>(c) & 0xFF];
}

Collator::Collator(std::string_view locale, Options options) : impl_(std::make_unique<Impl>()) {
    impl_->requested = std::string(locale);
    impl_->options = options;
}

Collator::~Collator() = default;

std::shared_ptr<const Collator> Collator::shared(std::string_view locale, Options options) {
    constexpr std::size_t kMaxCached = 64;
    using Key = std::tuple<std::string, Strength, bool>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const Collator>> cache;

    Key key{collationLocaleFor(locale).getName(), options.strength, options.numeric};
    {
        std::lock_guard lock(mutex);
        auto found = cache.find(key);
        if (found != cache.end()) return found->second;
    }
    // Made outside the lock: two threads may both make one, and the first stored wins.
    auto made = std::make_shared<const Collator>(std::get<0>(key), options);
    std::lock_guard lock(mutex);
    if (cache.size() >= kMaxCached) cache.clear();
    return cache.emplace(std::move(key), std::move(made)).first->second;
}

int Collator::compare(std::string_view a, std::string_view b) const {
    ValidText left(a);
    ValidText right(b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = impl_->ready().compareUTF8(left.piece(), right.piece(), status);
    if (U_FAILURE(status)) throw TextError(std::string("collation failed: ") + u_errorName(status));
    return sign(static_cast<int>(result));
}

std::string Collator::sortKey(std::string_view text) const {
    ValidText valid(text);
    const icu::UnicodeString unicode = valid.unicode();
    std::string key(64, '\0');
    for (;;) {
        const std::int32_t needed = impl_->ready().getSortKey(unicode, reinterpret_cast<std::uint8_t*>(key.data()),
                                                              static_cast<std::int32_t>(key.size()));
        if (needed <= 0) throw TextError("collation failed: no sort key");
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed));
            break;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
    // ICU ends the key with a zero byte; it orders nothing once the keys are std::strings.
    if (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
}

// The needle's ICU search is opened with the first non-empty haystack (ICU takes no empty text) and pointed
// at each further one with setText, which starts its search afresh.
struct Collator::Finder::Impl {
    // A needle of characters collation ignores (a lone accent at primary strength, a format character), or
    // an empty one, weighs nothing and is found everywhere.
    bool everywhere = false;
    std::uint64_t serial = 0;             // the collator's (Collator::Impl::serial)
    std::vector<std::uint16_t> elements;  // the needle's numbers, for prepared texts; empty: none are used
    icu::UnicodeString pattern;
    std::unique_ptr<icu::RuleBasedCollator> collator;  // the search's own: searching changes its settings
    std::unique_ptr<icu::StringSearch> search;         // after collator: it goes first
};

Collator::Finder::Finder(const Collator& collator, std::string_view needle) : impl_(std::make_unique<Impl>()) {
    ValidText pattern(needle);
    impl_->everywhere =
        pattern.view().empty() || collator.sortKey(pattern.view()).find_first_not_of('\1') == std::string::npos;
    if (impl_->everywhere) return;
    impl_->pattern = pattern.unicode();
    impl_->collator.reset(collator.impl_->ready().clone());
    if (!impl_->collator) throw TextError("collation failed: cannot copy collator");
    Collator::Impl& rules = *collator.impl_;  // whose numbers prepared texts use
    impl_->serial = rules.serial;
    if (rules.mask != 0) {
        std::vector<std::uint32_t> weights;
        appendElements(*impl_->collator, impl_->pattern, rules.mask, weights);
        std::lock_guard lock(rules.weightsMutex);
        if (!rules.appendNumbers(weights, impl_->elements)) impl_->elements.clear();
    }
}

Collator::Finder::~Finder() = default;
Collator::Finder::Finder(Finder&&) noexcept = default;
Collator::Finder& Collator::Finder::operator=(Finder&&) noexcept = default;

std::optional<Collator::Range> Collator::Finder::find(std::string_view haystack) {
    if (impl_->everywhere) return Range{};
    ValidText text(haystack);
    if (text.view().empty()) return std::nullopt;
    const icu::UnicodeString unicodeText = text.unicode();

    UErrorCode status = U_ZERO_ERROR;
    if (!impl_->search) {
        auto search =
            std::make_unique<icu::StringSearch>(impl_->pattern, unicodeText, impl_->collator.get(), nullptr, status);
        if (U_FAILURE(status)) throw TextError(std::string("text search failed: ") + u_errorName(status));
        impl_->search = std::move(search);
    } else {
        impl_->search->setText(unicodeText, status);
        if (U_FAILURE(status)) throw TextError(std::string("text search failed: ") + u_errorName(status));
    }
    const std::int32_t start = impl_->search->first(status);
    if (U_FAILURE(status)) throw TextError(std::string("text search failed: ") + u_errorName(status));
    if (start == USEARCH_DONE) return std::nullopt;
    const std::int32_t length = impl_->search->getMatchedLength();
    const std::size_t offset = utf8Offset(unicodeText, start);
    const std::size_t end = utf8Offset(unicodeText, start + length);
    return Range{offset, end - offset};
}

bool Collator::Finder::contains(std::string_view haystack, const SearchText& prepared) {
    if (impl_->everywhere) return true;
    const auto& needle = impl_->elements;
    if (!prepared.weighed_ || needle.empty() || prepared.collator_ != impl_->serial) return contains(haystack);
    const auto& text = prepared.elements_;
    if (needle.size() > text.size()) return false;
    const auto clean = [&](std::size_t start, std::size_t end) {
        if (!(text[start] & kCleanStart)) return false;
        if (end == text.size() ? !prepared.endsClean_ : !(text[end] & kCleanStart)) return false;
        return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                           text.begin() + static_cast<std::ptrdiff_t>(end),
                           [](std::uint16_t element) { return (element & kPlain) != 0; });
    };
    const auto same = [](std::uint16_t element, std::uint16_t number) { return (element & kNumbers) == number; };
    bool held = false;
    const std::uint16_t first = needle.front();
    for (std::size_t at = 0, last = text.size() - needle.size(); at <= last; ++at) {
        if (!same(text[at], first) ||
            !std::equal(text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                        text.begin() + static_cast<std::ptrdiff_t>(at + needle.size()), needle.begin() + 1, same)) {
            continue;
        }
        if (prepared.aligned_ && clean(at, at + needle.size())) return true;
        held = true;
        if (!prepared.aligned_) break;
    }
    // Held only where characters that are not plain may bound it: ICU's search decides.
    return held && contains(haystack);
}

Collator::SearchText::SearchText(const Collator& collator, std::string_view haystack)
    : collator_(collator.impl_->openedSerial()) {
    Impl& rules = *collator.impl_;
    if (rules.mask == 0 || haystack.size() > kMaxPreparedBytes) return;
    const ValidText valid(haystack);
    const std::string_view text = valid.view();
    const auto length = static_cast<std::int32_t>(text.size());
    elements_.reserve(text.size());
    bool plains = false;
    bool others = false;
    std::lock_guard lock(rules.weightsMutex);
    std::vector<std::uint32_t> weights;
    std::int32_t runStart = -1;  // the start of characters that are not plain, weighed together
    const auto weighRun = [&](std::int32_t end) {
        weights.clear();
        appendElements(*rules.collator,
                       icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + runStart, end - runStart)),
                       rules.mask, weights);
        runStart = -1;
        others = true;
        return rules.appendNumbers(weights, elements_);
    };
    bool afterPlain = true;                                   // the text's start counts as plain
    const CharacterWeight* const ascii = &rules.weightOf(0);  // the first block's, kept while the collator
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        const auto byte = static_cast<unsigned char>(text[static_cast<std::size_t>(at)]);
        const CharacterWeight* found = ascii + byte;
        if (byte < 0x80) {
            ++at;
        } else {
            UChar32 c = 0;
            U8_NEXT(text.data(), at, length, c);
            found = &rules.weightOf(c < 0 ? 0xFFFD : c);
        }
        const CharacterWeight& weight = *found;
        if (weight.first == 0) {
            if (runStart < 0) runStart = start;
            afterPlain = false;
            continue;
        }
        if (runStart >= 0 && !weighRun(start)) {
            elements_.clear();  // out of numbers: searched as it is
            return;
        }
        elements_.push_back(static_cast<std::uint16_t>(weight.first | kPlain | (afterPlain ? kCleanStart : 0)));
        if (weight.second != 0) elements_.push_back(static_cast<std::uint16_t>(weight.second | kPlain));
        afterPlain = true;
        plains = true;
    }
    if (runStart >= 0 && !weighRun(length)) {
        elements_.clear();
        return;
    }
    endsClean_ = afterPlain;
    aligned_ = true;
    if (plains && others) {
        // Plain characters stand alone for collation, so the text's elements are those of its pieces; a text
        // weighed whole that says otherwise is trusted for its elements only.
        weights.clear();
        appendElements(*rules.collator, valid.unicode(), rules.mask, weights);
        std::vector<std::uint16_t> whole;
        whole.reserve(weights.size());
        if (!rules.appendNumbers(weights, whole)) {
            elements_.clear();
            return;
        }
        if (!std::equal(elements_.begin(), elements_.end(), whole.begin(), whole.end(),
                        [](std::uint16_t mine, std::uint16_t number) { return (mine & kNumbers) == number; })) {
            elements_ = std::move(whole);
            endsClean_ = false;
            aligned_ = false;
        }
    }
    elements_.shrink_to_fit();
    weighed_ = true;
}

std::size_t Collator::SearchText::memoryBytes() const {
    return sizeof(*this) + elements_.capacity() * sizeof(std::uint16_t);
}

std::optional<Collator::Range> Collator::find(std::string_view haystack, std::string_view needle) const {
    return Finder(*this, needle).find(haystack);
}

bool Collator::contains(std::string_view haystack, std::string_view needle) const {
    return find(haystack, needle).has_value();
}

const std::string& Collator::locale() const {
    impl_->ready();
    return impl_->locale;
}

std::uint64_t Collator::serial() const { return impl_->openedSerial(); }

const Collator::Options& Collator::options() const { return impl_->options; }

// ---- The locale-aware helpers of base/Text.h ----

bool localizedContains(std::string_view haystack, std::string_view needle, std::string_view locale) {
    if (needle.empty()) return true;
    return Collator::shared(locale, {.strength = Collator::Strength::primary, .numeric = false})
        ->contains(haystack, needle);
}

int localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale) {
    const int byCollation =
        Collator::shared(locale, {.strength = Collator::Strength::tertiary, .numeric = true})->compare(a, b);
    if (byCollation != 0) return byCollation;
    // UTF-8 byte order is code point order.
    return sign(nfc(a).compare(nfc(b)));
}

}  // namespace orvan::text

#include "base/Collation.h"

#include "base/Text.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/sortkey.h>
#include <unicode/stsearch.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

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

    // Throws TextError when no collation rules can be opened (and tries again at the next use).
    const icu::RuleBasedCollator& ready() {
        std::call_once(opened, [this] { open(); });
        return *collator;
    }

    void open() {
        auto made = openCollator(localeFor(requested));
        if (!made) made = openCollator(icu::Locale::getRoot());
        if (!made) throw TextError("collation rules unavailable");
        UErrorCode status = U_ZERO_ERROR;
        made->setStrength(icuStrength(options.strength));
        made->setAttribute(UCOL_NUMERIC_COLLATION, options.numeric ? UCOL_ON : UCOL_OFF, status);
        // Canonically equivalent texts (composed or decomposed accents) always collate equal.
        made->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
        if (U_FAILURE(status)) throw TextError(std::string("configuring collation failed: ") + u_errorName(status));
        locale = made->getLocale(ULOC_VALID_LOCALE, status).getName();
        collator = std::move(made);
    }
};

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

    Key key{localeFor(locale).getName(), options.strength, options.numeric};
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

#pragma once

// Locale-aware string comparison and search over ICU collation.
//
// Texts are UTF-8; invalid sequences read as U+FFFD (see base/Text.h). Locale identifiers follow the rules of
// base/Text.h: empty, unknown or malformed ones mean the root collation, never the machine's default. So does
// the C or POSIX locale (ICU's en_US_POSIX, whose own rules order by code and tell capitals from small letters):
// a session under it compares and searches as an English one does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::text {

// How many levels of difference count: primary (base letters), secondary (accents), tertiary (case and
// width), quaternary, identical (code points break the last ties).
enum class CollationStrength { primary, secondary, tertiary, quaternary, identical };

struct CollationOptions {
    CollationStrength strength = CollationStrength::tertiary;
    // Runs of decimal digits compare by numeric value ("2" < "10"; leading zeros do not count).
    bool numeric = false;
    bool operator==(const CollationOptions&) const = default;
};

class Collator {
public:
    using Strength = CollationStrength;
    using Options = CollationOptions;

    // A byte range of a match in a searched text.
    struct Range {
        std::size_t offset = 0;
        std::size_t length = 0;
        bool operator==(const Range&) const = default;
    };

    explicit Collator(std::string_view locale, Options options = {});
    ~Collator();
    Collator(const Collator&) = delete;
    Collator& operator=(const Collator&) = delete;

    // A collator per (locale, options) made once and shared by every caller and thread.
    static std::shared_ptr<const Collator> shared(std::string_view locale, Options options = {});

    // -1, 0 or 1 by collation alone: texts equal at the chosen strength compare 0.
    int compare(std::string_view a, std::string_view b) const;

    // A key whose byte order (std::string's operator<) is the collation order; equal keys for texts that
    // compare 0. For sorting many texts or keeping them in a map.
    std::string sortKey(std::string_view text) const;

    // The first range of the haystack that collates equal to the needle at this strength, in bytes of the
    // haystack (of its sanitized form when it holds invalid UTF-8). Matches never start or end inside a
    // grapheme cluster. An empty needle, or one whose characters collation ignores, matches at offset 0 with
    // length 0.
    std::optional<Range> find(std::string_view haystack, std::string_view needle) const;
    bool contains(std::string_view haystack, std::string_view needle) const;

    class Finder;

    // A haystack weighed once, for searching by many needles under this collator's rules: Finder::contains
    // with it answers as Finder::contains of the haystack itself does, and for most texts without a search of
    // its own. It keeps the haystack's collation elements and which of them stand for plain characters, not
    // the text. Made by another collator than a finder's, it is ignored by that finder.
    class SearchText {
    public:
        SearchText() = default;
        SearchText(const Collator& collator, std::string_view haystack);

        // The bytes it keeps, about two per character of a Latin text.
        std::size_t memoryBytes() const;

    private:
        friend class Finder;
        std::uint64_t collator_ = 0;  // the serial of the collator it was made by; 0: none
        bool weighed_ = false;        // false: too long or under rules it cannot speed up, so every search is ICU's
        bool aligned_ = false;        // false: the plain characters' places are not trusted, so every hit is checked
        bool endsClean_ = false;      // the text ends with a plain character
        // The text's collation elements at the strength, ignorables out: each its weight's number in the
        // collator, marked kPlain and kCleanStart.
        std::vector<std::uint16_t> elements_;
    };
    SearchText prepare(std::string_view haystack) const { return SearchText(*this, haystack); }

    // One needle prepared for searching many haystacks: find(haystack) answers as Collator::find(haystack,
    // needle) does, without copying the collator, opening a search and weighing the needle at every call. It
    // works on its own copy of the collator (which may go first). One thread at a time.
    class Finder {
    public:
        Finder(const Collator& collator, std::string_view needle);
        ~Finder();
        Finder(Finder&&) noexcept;
        Finder& operator=(Finder&&) noexcept;

        std::optional<Range> find(std::string_view haystack);
        bool contains(std::string_view haystack) { return find(haystack).has_value(); }
        // The same for a haystack prepared by the same collator (`prepared` is of `haystack`).
        bool contains(std::string_view haystack, const SearchText& prepared);

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };
    Finder finder(std::string_view needle) const { return Finder(*this, needle); }

    // The locale whose rules are in use ("" for root), e.g. "de" for a request of "de_AT".
    const std::string& locale() const;
    // A number no other collator of the process has (prepared texts serve the finders of their collator).
    std::uint64_t serial() const;
    const Options& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan::text

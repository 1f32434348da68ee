#pragma once

// Locale-aware string comparison and search over ICU collation.
//
// Texts are UTF-8; invalid sequences read as U+FFFD (see base/Text.h). Locale identifiers follow the rules of
// base/Text.h: empty, unknown or malformed ones mean the root collation, never the machine's default.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

    private:
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };
    Finder finder(std::string_view needle) const { return Finder(*this, needle); }

    // The locale whose rules are in use ("" for root), e.g. "de" for a request of "de_AT".
    const std::string& locale() const;
    const Options& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvan::text

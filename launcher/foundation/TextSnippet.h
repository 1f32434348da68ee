#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

// A short keyword that, typed in any app, is replaced by a longer text.
//
// JSON: {"id": "<UUID, upper-case>", "keyword": ..., "text": ..., "enabled": true|false}; all four keys are
// written and all four are required on reading (a missing or mistyped key throws JsonError). The id is read
// in either case.
struct TextSnippet {
    UUID id;
    std::string keyword;
    std::string text;
    bool enabled = true;

    static constexpr std::size_t minimumKeywordLength = 2;   // characters
    static constexpr std::size_t maximumKeywordLength = 64;  // characters
    static constexpr std::size_t maximumTextLength = 4000;   // UTF-16 code units

    // Whether the snippet counts: a keyword of 2 to 64 user-perceived characters without white space or
    // line breaks, and a text of 1 to 4,000 UTF-16 code units.
    bool isValid() const;

    bool operator==(const TextSnippet&) const = default;
};

void to_json(nlohmann::json& json, const TextSnippet& snippet);
void from_json(const nlohmann::json& json, TextSnippet& snippet);

// Watches typed characters one key press at a time and reports the snippet whose keyword was just completed.
// Case-sensitive, compared character by character under canonical equivalence, with no word boundary before
// the keyword. A plain value; one matcher belongs to one typing watcher.
class SnippetMatcher {
public:
    // The most characters the matcher remembers.
    static constexpr std::size_t capacity = 64;

    SnippetMatcher() = default;

    // Forgets what was typed.
    void reset();

    // Feeds the text of one key press. Anything but exactly one character, and any white space or line break,
    // empties the buffer and matches nothing. Otherwise the character is remembered (the oldest falls out
    // beyond 64) and, of the enabled, valid snippets whose keyword ends the buffer, the one with the longest
    // keyword (the first in list order among equals) is returned and the buffer emptied.
    std::optional<TextSnippet> append(std::string_view typed, std::span<const TextSnippet> snippets);

    // The remembered characters, oldest first (each in canonical composed form).
    const std::vector<std::string>& suffix() const noexcept { return suffix_; }

    // Two matchers are equal when they remember the same characters.
    bool operator==(const SnippetMatcher& other) const { return suffix_ == other.suffix_; }

private:
    static constexpr std::size_t maximumCachedKeywords = 4096;

    // The keyword's characters in canonical composed form, kept for the next key press.
    const std::vector<std::string>& composedKeyword(const std::string& keyword);

    std::vector<std::string> suffix_;
    // The composed characters of the keywords beyond plain ASCII seen so far (emptied when it grows past
    // maximumCachedKeywords): not part of the matcher's value.
    std::unordered_map<std::string, std::vector<std::string>> keywords_;
};

}  // namespace orvan

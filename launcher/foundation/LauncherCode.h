#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// Two-letter action codes typed into the launcher's query.
namespace LauncherCode {

// Whether the query was typed character by character from empty. Lengths are counted in user-perceived
// characters (grapheme clusters).
struct Typing {
    std::optional<int> typed = 0;  // characters typed one at a time since the query was last empty; none
                                   // while not tracking (after a paste, a deletion or any other jump)
    std::string last;              // the query as last seen

    // True exactly when the second character has just been typed into an empty query, one at a time. An
    // empty query starts tracking again at 0; a one-character extension of `last` counts; anything else
    // stops tracking until the query is empty again.
    bool changed(std::string_view query);

    bool operator==(const Typing&) const = default;
};

// The first code (spelled as in the list) whose lower-cased form equals the query trimmed of white space
// and line breaks and lower-cased, when that is exactly two characters; absent entries are skipped.
std::optional<std::string> match(std::string_view query, const std::vector<std::optional<std::string>>& codes);

}  // namespace LauncherCode

}  // namespace orvan

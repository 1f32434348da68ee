#pragma once

// Gitignore patterns of one file, matched the way Git matches them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::worker {

class GitignoreMatcher {
public:
    explicit GitignoreMatcher(std::string_view text);

    // The verdict of the last pattern that matches `path` (relative to the file's folder; a directory ends
    // with "/"): true for ignored, false for re-included by a "!" pattern, nothing when no pattern matches.
    std::optional<bool> verdict(std::string_view path) const;

private:
    struct Pattern {
        std::string glob;
        bool negated = false;
        bool directory_only = false;
        bool anchored = false;  // matched against the whole path rather than the last component
    };
    std::vector<Pattern> patterns_;
};

// Git's wildmatch with path semantics: "*" and "?" stop at "/", "**" between slashes spans folders.
bool wildmatch(std::string_view pattern, std::string_view text);

}  // namespace orvan::worker

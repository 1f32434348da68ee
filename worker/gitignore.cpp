/*
 * Decides whether paths are ignored by the rules of one gitignore text. The constructor turns each
 * usable line into a Pattern, moving its markers into flags, and verdict walks the patterns from
 * last to first, handing globs to wildmatch. That runs a backtracking Match, in which run advances
 * through plain characters and calls from at a star to try the rest, while match_class judges
 * bracket expressions. The memory of failed positions lives for one wildmatch call, and verdict
 * changes nothing in the matcher.
 */
#include "worker/gitignore.h"

#include <cstdint>
#include <unordered_set>

namespace orvan::worker {
namespace {

// Matches a bracket expression at pattern[p] ("[" already at p) against c. Returns the index after "]",
// or npos when the class is malformed; `matched` tells whether c is in it.
std::size_t match_class(std::string_view pattern, std::size_t p, char c, bool& matched) {
    std::size_t i = p + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    bool first = true;
    // A "]" in first place is a member, not the end, so "[]a]" holds "]" and "a".
    while (i < pattern.size() && (first || pattern[i] != ']')) {
        first = false;
        char lo = pattern[i];
        if (lo == '\\' && i + 1 < pattern.size()) lo = pattern[++i];
        ++i;
        char hi = lo;
        // A "-" makes a range only with something other than "]" after it: "[a-c]" takes a to c,
        // while "[a-]" takes "a" and "-".
        if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
            hi = pattern[i + 1];
            if (hi == '\\' && i + 2 < pattern.size()) hi = pattern[++i + 1];
            i += 2;
        }
        if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(lo) &&
            static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi))
            found = true;
    }
    if (i >= pattern.size()) return std::string_view::npos;
    // A slash is never matched, not even by a negated class such as "[!a]", so a class cannot
    // cross a folder.
    matched = (found != negate) && c != '/';
    return i + 1;
}

// One match of a pattern against a text. Every star tries the rest of the pattern at each place it may end,
// so a pattern of many stars would try the same (pattern, text) positions again and again, exponentially
// often; positions known not to match are remembered and not tried twice.
class Match {
public:
    Match(std::string_view pattern, std::string_view text) : pattern_(pattern), text_(text) {}

    bool from(std::size_t p, std::size_t t) {
        // Packs both positions into one number; they stay distinct as long as the text is shorter
        // than 2^32 bytes.
        const std::uint64_t key = (static_cast<std::uint64_t>(p) << 32) | t;
        if (failed_.contains(key)) return false;
        if (run(p, t)) return true;
        failed_.insert(key);
        return false;
    }

private:
    bool run(std::size_t p, std::size_t t);

    std::string_view pattern_;
    std::string_view text_;
    std::unordered_set<std::uint64_t> failed_;
};

bool Match::run(std::size_t p, std::size_t t) {
    const std::string_view pattern = pattern_;
    const std::string_view text = text_;
    while (p < pattern.size()) {
        char pc = pattern[p];
        if (pc == '*') {
            bool double_star = p + 1 < pattern.size() && pattern[p + 1] == '*';
            if (double_star) {
                std::size_t after = p + 2;
                while (after < pattern.size() && pattern[after] == '*') ++after;
                bool at_start = p == 0 || pattern[p - 1] == '/';
                bool at_end = after == pattern.size() || pattern[after] == '/';
                if (at_start && at_end) {
                    if (after == pattern.size()) return true;  // "/**" matches everything below
                    // "**/" matches zero or more whole folders.
                    for (std::size_t k = t; k <= text.size(); ++k) {
                        if (k == t || text[k - 1] == '/') {
                            if (from(after + 1, k)) return true;
                        }
                    }
                    return false;
                }
                // Not between slashes: behaves like a single star.
                p = after - 1;
            }
            std::size_t next = p + 1;
            for (std::size_t k = t;; ++k) {
                // The rest is tried before the slash is checked, so a star may be empty or end
                // right at a slash. "*.c" on "ab.c" fails at 0 and 1 and succeeds at 2.
                if (from(next, k)) return true;
                if (k >= text.size() || text[k] == '/') return false;
            }
        }
        if (t >= text.size()) return false;
        if (pc == '?') {
            if (text[t] == '/') return false;
            ++p, ++t;
        } else if (pc == '[') {
            bool matched = false;
            std::size_t end = match_class(pattern, p, text[t], matched);
            if (end == std::string_view::npos) {
                if (text[t] != '[') return false;
                ++p, ++t;
                continue;
            }
            if (!matched) return false;
            p = end, ++t;
        } else {
            if (pc == '\\' && p + 1 < pattern.size()) pc = pattern[++p];
            if (text[t] != pc) return false;
            ++p, ++t;
        }
    }
    // A match must use up the text as well: "ab" does not match "abc".
    return t == text.size();
}

}  // namespace

bool wildmatch(std::string_view pattern, std::string_view text) { return Match(pattern, text).from(0, 0); }

GitignoreMatcher::GitignoreMatcher(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Trailing blanks go unless escaped.
        while (!line.empty() && line.back() == ' ' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
            line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Pattern pattern;
        if (line[0] == '!') {
            pattern.negated = true;
            line.erase(0, 1);
        } else if (line[0] == '\\' && line.size() > 1 && (line[1] == '#' || line[1] == '!')) {
            line.erase(0, 1);
        }
        if (!line.empty() && line.back() == '/') {
            pattern.directory_only = true;
            line.pop_back();
        }
        if (line.empty()) continue;
        // Taken after the trailing slash is gone but before the leading one is: "build/" stays
        // unanchored and is compared with the last component, while "/build" is anchored and keeps
        // the glob "build".
        pattern.anchored = line.find('/') != std::string::npos;
        if (line[0] == '/') line.erase(0, 1);
        if (line.empty()) continue;
        pattern.glob = std::move(line);
        patterns_.push_back(std::move(pattern));
    }
}

std::optional<bool> GitignoreMatcher::verdict(std::string_view path) const {
    bool directory = !path.empty() && path.back() == '/';
    if (directory) path.remove_suffix(1);
    std::string_view base = path;
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) base = path.substr(slash + 1);
    // Later lines override earlier ones, so the first hit from the end decides. With "*.log" then
    // "!keep.log", "a/keep.log" gives false and "a/b.log" gives true. Parent folders are not
    // consulted: "build/" gives no verdict on "build/x.o".
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        if (it->directory_only && !directory) continue;
        if (wildmatch(it->glob, it->anchored ? path : base)) return !it->negated;
    }
    return std::nullopt;
}

}  // namespace orvan::worker

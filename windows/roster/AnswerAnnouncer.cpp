/*
 * Turns the growing text of an answer into speech chunks without markdown marks. feed() gets the
 * full text on each call, cuts from `spoken` to the last blank line, then moves `spoken` and
 * `lastAt` forward; finish() takes what is left and clears both. Character counts become byte
 * offsets only where the text is cut.
 */
#include "windows/roster/AnswerAnnouncer.h"

#include <regex>

#include "base/Text.h"

namespace orvan {

namespace {

bool dropPrefix(std::string& line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return false;
    line.erase(0, prefix.size());
    return true;
}

void removeAll(std::string& line, std::string_view mark) {
    for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark, at)) line.erase(at, mark.size());
}

// The byte offset where the text's first `characters` grapheme clusters end.
std::size_t byteOffset(std::string_view text, std::size_t characters) {
    return text::graphemePrefix(text, characters).size();
}

}  // namespace

std::string AnswerAnnouncer::clean(std::string_view chunk) {
    static const std::regex citation(R"(\[(\d+)\])");
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const auto end = chunk.find('\n', start);
        std::string line(text::trimAscii(chunk.substr(start, end == std::string_view::npos ? end : end - start),
                                         text::spacesAndTabs));
        while (dropPrefix(line, "#")) {}
        // The bullet goes before the quote mark, so "* > x" loses both while "> - x" keeps its
        // dash.
        if (!dropPrefix(line, "- ")) dropPrefix(line, "* ");
        dropPrefix(line, "> ");
        removeAll(line, "**");
        removeAll(line, "__");
        removeAll(line, "`");
        line = std::regex_replace(line, citation, "$1");
        // Dropping "#" from "# Title" leaves a leading space, hence the second trim. A line of
        // marks alone ends up empty and adds no separator.
        const std::string_view kept = text::trimAscii(line, text::spacesAndTabs);
        if (!kept.empty()) {
            if (!out.empty()) out += ' ';
            out += kept;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::optional<std::string> AnswerAnnouncer::feed(std::string_view text, Time now) {
    const std::size_t total = text::graphemeCount(text);
    // Fewer characters than were already handed out means the text was replaced, so the pause is
    // forgotten too.
    if (total < spoken) {
        spoken = 0;
        lastAt.reset();
    }
    const auto breakAt = text.rfind("\n\n");
    if (breakAt == std::string_view::npos) return std::nullopt;
    const std::size_t before = text::graphemeCount(text.substr(0, breakAt));
    if (before <= spoken) return std::nullopt;
    if (lastAt && now - *lastAt < interval) return std::nullopt;
    const std::size_t from = byteOffset(text, spoken);
    std::string chunk = clean(text.substr(from, breakAt - from));
    // The blank line stays uncounted: it opens the next chunk, where clean() drops it. Both fields
    // advance even if the chunk cleaned to nothing, so bare marks use up the interval too.
    spoken = before;
    lastAt = now;
    if (chunk.empty()) return std::nullopt;
    return chunk;
}

std::optional<std::string> AnswerAnnouncer::finish(std::string_view text) {
    std::optional<std::string> result;
    if (spoken < text::graphemeCount(text)) {
        std::string chunk = clean(text.substr(byteOffset(text, spoken)));
        if (!chunk.empty()) result = std::move(chunk);
    }
    spoken = 0;
    lastAt.reset();
    return result;
}

}  // namespace orvan

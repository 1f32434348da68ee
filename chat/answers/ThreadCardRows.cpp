/*
 * Turns each list handed over into rows and gives them whole to rows_, which compares them by key.
 */
#include "chat/answers/ThreadCardRows.h"

#include <set>
#include <utility>

namespace orvan {

void ThreadStepRows::set(std::vector<std::string> steps) {
    std::vector<Step> rows;
    rows.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
        rows.push_back({.place = i, .text = std::move(steps[i]), .underWay = i + 1 == steps.size()});
    rows_.set(std::move(rows));
}

// The separator keeps neighbouring fields apart: "ab" and "c" must not give the same key as "a"
// and "bc".
std::string ThreadSourceRows::key(const ThreadSource& source) {
    // Every field, the absent address apart from any present one.
    return std::to_string(source.number) + '\x1f' + source.title + '\x1f' + source.site + '\x1f' +
           (source.url ? "u" + *source.url : std::string("-"));
}

void ThreadSourceRows::set(std::vector<ThreadSource> sources) {
    std::vector<ThreadSource> unique;
    std::set<std::string> seen;
    // The first of equal records keeps its place, and its key is built before the move.
    for (ThreadSource& source : sources)
        if (seen.insert(key(source)).second) unique.push_back(std::move(source));
    rows_.set(std::move(unique));
}

}  // namespace orvan

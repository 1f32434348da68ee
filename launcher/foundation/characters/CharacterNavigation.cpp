/*
 * Moves a row and column selection over lines of differing length, knowing only how many items
 * each line holds. The counts come with each call and are not remembered, so both moves first
 * check that the stored row is still usable. A vertical move picks the row and trims the column to
 * it, while a horizontal move changes the column alone. The section overloads turn sections into
 * counts and pass them on.
 */
#include "launcher/foundation/characters/CharacterNavigation.h"

#include <algorithm>
#include <limits>

namespace orvan {

namespace {

std::vector<std::int64_t> countsOf(const std::vector<CharacterSection>& sections) {
    std::vector<std::int64_t> counts;
    counts.reserve(sections.size());
    for (const CharacterSection& section : sections)
        counts.push_back(static_cast<std::int64_t>(section.entries.size()));
    return counts;
}

// a + b without overflow (steps come from key presses, but the type allows any value).
std::int64_t clampedSum(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) return std::numeric_limits<std::int64_t>::min();
    return a + b;
}

}  // namespace

void CharacterNavigation::select(std::int64_t newRow, std::int64_t newColumn) {
    row = newRow;
    column = newColumn;
}

// Steps count positions in the list of usable lines, not row numbers. With counts {0, 3, 0, 2} the
// usable rows are 1 and 3, so one step down from row 1 lands on row 3.
void CharacterNavigation::vertical(std::int64_t step, const std::vector<std::int64_t>& counts) {
    std::vector<std::int64_t> usable;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] >= 1) usable.push_back(static_cast<std::int64_t>(i));
    }
    if (usable.empty()) {
        row.reset();
        column = 0;
        return;
    }
    auto current = row ? std::find(usable.begin(), usable.end(), *row) : usable.end();
    if (current != usable.end()) {
        const std::int64_t target = clampedSum(static_cast<std::int64_t>(current - usable.begin()), step);
        if (target < 0) {
            row.reset();
            column = 0;
        } else if (target < static_cast<std::int64_t>(usable.size())) {
            const std::int64_t line = usable[static_cast<std::size_t>(target)];
            row = line;
            // Column 2 moving to a line of two items becomes 1.
            column = std::min(column, counts[static_cast<std::size_t>(line)] - 1);
        }
        // A target past the last usable line changes nothing, even when a shorter step would have
        // fitted.
        return;
    }
    // Without a usable current row, a downward step of any size enters at the first usable line;
    // other steps leave the selection alone.
    if (step >= 1) {
        row = usable.front();
        column = 0;
    }
}

bool CharacterNavigation::horizontal(std::int64_t step, const std::vector<std::int64_t>& counts) {
    if (!row || *row < 0 || *row >= static_cast<std::int64_t>(counts.size())) return false;
    const std::int64_t count = counts[static_cast<std::size_t>(*row)];
    if (count < 1) return false;
    // count is at least 1 here, so the upper bound is not below the lower one, as std::clamp
    // requires.
    column = std::clamp(clampedSum(column, step), std::int64_t{0}, count - 1);
    return true;
}

void CharacterNavigation::vertical(std::int64_t step, const std::vector<CharacterSection>& sections) {
    vertical(step, countsOf(sections));
}

bool CharacterNavigation::horizontal(std::int64_t step, const std::vector<CharacterSection>& sections) {
    return horizontal(step, countsOf(sections));
}

}  // namespace orvan

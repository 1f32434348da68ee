#pragma once

// The keyboard selection in the picker's grid of lines: Up and Down move between lines that hold items,
// Left and Right move within the selected line.

#include <cstdint>
#include <optional>
#include <vector>

#include "launcher/foundation/characters/CharacterRecords.h"

namespace orvan {

struct CharacterNavigation {
    std::optional<std::int64_t> row;  // the selected line; absent when nothing is selected
    std::int64_t column = 0;          // the selected item within that line

    CharacterNavigation() = default;

    // Sets both, unchecked.
    void select(std::int64_t newRow, std::int64_t newColumn);

    // Moves between the lines that hold at least one item. Leaving the first line upwards clears the
    // selection; there is no wrap-around at the end; the column is kept where the new line is long enough.
    void vertical(std::int64_t step, const std::vector<std::int64_t>& counts);
    // Moves within the selected line, clamped to its ends. False (and no change) when no usable line is
    // selected, so that the caller lets the key act elsewhere.
    bool horizontal(std::int64_t step, const std::vector<std::int64_t>& counts);

    // The same, each section counted as one line holding its entries.
    void vertical(std::int64_t step, const std::vector<CharacterSection>& sections);
    bool horizontal(std::int64_t step, const std::vector<CharacterSection>& sections);

    bool operator==(const CharacterNavigation&) const = default;
};

}  // namespace orvan

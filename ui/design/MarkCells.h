#pragma once

#include <array>
#include <cstdlib>
#include <utility>

namespace orvan {

// The product mark's cells: the 41 places (row, column) of a 9 by 9 grid whose Manhattan distance from the
// centre (4, 4) is at most 4, a diamond, rows then columns ascending. The tray image and the thread's mark draw
// the same table.
inline const std::array<std::pair<int, int>, 41>& markCells() {
    static const std::array<std::pair<int, int>, 41> places = [] {
        std::array<std::pair<int, int>, 41> out{};
        std::size_t n = 0;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j)
                if (std::abs(i - 4) + std::abs(j - 4) <= 4) out[n++] = {i, j};
        return out;
    }();
    return places;
}

// A cell's Manhattan distance from the centre cell.
inline int markDistance(std::pair<int, int> cell) { return std::abs(cell.first - 4) + std::abs(cell.second - 4); }

}  // namespace orvan

/*
 * Checks the placing arithmetic alone, without widgets, against a table of sizes, widths and
 * expected results, all with a spacing of 6.
 */
#include "chat/answers/FlowRow.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvan {
namespace {

using FlowRowGeometry::place;

std::vector<QSizeF> widths(std::initializer_list<double> ws, double h = 20) {
    std::vector<QSizeF> out;
    for (double w : ws) out.emplace_back(w, h);
    return out;
}

TEST(FlowRow, MeasuresAndPlacesByTheRules) {
    const double open = std::numeric_limits<double>::infinity();
    struct Case {
        std::vector<QSizeF> sizes;
        double width;
        QSizeF size;
        std::vector<QPointF> origins;
    };
    // In the last case the third item would start at 112 and end at 162, past 110, so it drops to
    // 30 + 6 = 36, below the taller second item; the total height is 36 + 10 = 46 and the width 50
    // + 6 + 50 = 106.
    const Case cases[] = {
        {{}, 100, {0, 0}, {}},
        {widths({40, 30}), open, {76, 20}, {{0, 0}, {46, 0}}},
        {widths({40, 30}), 0, {40, 46}, {{0, 0}, {0, 26}}},
        {widths({40, 40, 40}), 132, {132, 20}, {{0, 0}, {46, 0}, {92, 0}}},  // ends exactly at the edge: stays
        {widths({40, 40, 40}), 131, {86, 46}, {{0, 0}, {46, 0}, {0, 26}}},
        {widths({300}), 200, {300, 20}, {{0, 0}}},                                     // too wide: alone, not shrunk
        {{{50, 10}, {50, 30}, {50, 10}}, 110, {106, 46}, {{0, 0}, {56, 0}, {0, 36}}},  // below the tallest
    };
    for (const Case& c : cases) {
        const auto placement = place(c.sizes, 6, c.width);
        EXPECT_EQ(placement.size, c.size);
        EXPECT_EQ(placement.origins, c.origins);
    }
}

}  // namespace
}  // namespace orvan

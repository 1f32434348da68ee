/*
 * These tests check how motif letters become coloured runs, using a small book of four motifs
 * whose colours are easy to tell apart. The picture tests weave a frame with different keys,
 * themes and renames and compare layers and runs knot by knot. The grid test paints several frames
 * into one canvas and reads back both cells and picture, so its steps build on each other. The
 * last test covers the rounding of knots to device pixels.
 */
#include <gtest/gtest.h>

#include "art/book/WovenRaster.h"

namespace orvan {
namespace {

// The token t.same has the same red as t.a, so two different letters can meet in one run.
const std::string kRasterTokens = R"({"color": {"t": {"a": "#FF0000", "b": "#00FF00", "u": "#0000FF", "v": "#FFFF00",
  "same": "#FF0000", "c": "#00FFFF"}}})";

// Built once and kept for the whole run, because plain() hands out its address and the tests hold
// references to its motifs.
const MotifBook& motifBook() {
    static const MotifBook b(R"({"$schema": "orvan-motifs/1", "motifs": [
      {"name": "row", "grid": [5, 1], "palette": {"A": "t.a", "B": "t.b", "S": "t.same"}, "frames": [["AAB.A"], ["ASA.B"]]},
      {"name": "solid", "grid": [3, 3], "palette": {"T": "t.a"}, "frames": [["TTT", "TTT", "TTT"]]},
      {"name": "ways", "grid": [2, 1], "palette": {"A": "t.a", "B": "t.b"},
       "colorways": [{"A": "t.u"}, {"A": "t.v"}, {"A": "t.c"}], "frames": [["AB"], ["BA"]]},
      {"name": "hole", "grid": [3, 1], "palette": {"A": "t.a"}, "frames": [["A.A"]]}
    ]})",
                             kRasterTokens);
    return b;
}

// Without keys, renames or theme the motif's palette alone decides the colour; tests add just the
// part they are about.
MotifColors plain() { return MotifColors{&motifBook(), {}, {}, std::nullopt}; }
const MotifColor red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0};

TEST(WovenPictureTest, RunsGroupByColourInFirstSeenOrder) {
    // The frame is AAB.A: red knots at 0, 1 and 4, green at 2 and a hole at 3. Red is met first,
    // so it is layer 0, and its two runs stay apart because green and the hole lie between them.
    const WovenPicture picture(motifBook().motif("row"), 0, plain(), false);
    ASSERT_EQ(picture.layers.size(), 2u);
    EXPECT_EQ(picture.layers[0], (WovenPicture::Layer{red, {{0, 0, 2}, {4, 0, 1}}}));
    EXPECT_EQ(picture.layers[1], (WovenPicture::Layer{green, {{2, 0, 1}}}));
    EXPECT_EQ(picture.knots(), 4);
    // Two letters of one colour make one run.
    const WovenPicture same(motifBook().motif("row"), 1, plain(), false);
    // In ASA.B the letters A, S, A are all red, so the run is cut by colour and not by letter: one
    // run of 3 from x = 0.
    EXPECT_EQ(same.layers[0].runs.front(), (WovenRun{0, 0, 3}));
    const WovenPicture mirrored(motifBook().motif("row"), 0, plain(), true);
    // Mirrored, the row reads A.BAA, so the single red knot now comes first and the pair starts at
    // x = 3.
    EXPECT_EQ(mirrored.layers[0], (WovenPicture::Layer{red, {{0, 0, 1}, {3, 0, 2}}}));
}

TEST(WovenPictureTest, ThemeEdgesRefsAndOneSubstitution) {
    MotifColors colors = plain();
    // The second map serves the edge knots and the first the inner ones. In the 3 by 3 solid only
    // the centre (1, 1) is inner: it turns yellow, the eight knots around it blue.
    colors.theme = MotifTheme{{{"t.a", "t.v"}}, {{"t.a", "t.u"}}};
    const WovenPicture themed(motifBook().motif("solid"), 0, colors, false);
    ASSERT_EQ(themed.layers.size(), 2u);
    EXPECT_EQ(themed.layers[0].color, blue);
    EXPECT_EQ(themed.layers[0].runs.size() + 0, 4u);  // top row, the two side knots of the middle row, bottom row
    EXPECT_EQ(themed.layers[1], (WovenPicture::Layer{yellow, {{1, 1, 1}}}));
    // With nothing for inner knots the centre keeps its own red, while the edge still takes blue
    // and stays layer 0.
    colors.theme = MotifTheme{{}, {{"t.a", "t.u"}}};
    EXPECT_EQ(WovenPicture(motifBook().motif("solid"), 0, colors, false).layers[1].color, red);
    // With a theme the renames are not used; without one they apply once.
    colors.refs = {{"t.a", "t.b"}, {"t.b", "t.u"}};
    // The theme speaks of t.b only, so t.a stays red. Had the renames run first, t.a would have
    // become t.b and then yellow.
    colors.theme = MotifTheme{{{"t.b", "t.v"}}, {}};
    EXPECT_EQ(WovenPicture(motifBook().motif("solid"), 0, colors, false).layers[0].color, red);
    colors.theme.reset();
    // One step takes t.a to t.b, which is green; following the chain further would end in blue.
    EXPECT_EQ(WovenPicture(motifBook().motif("solid"), 0, colors, false).layers[0].color, green);
}

TEST(WovenPictureTest, AColourlessTokenLeavesAHole) {
    MotifColors colors = plain();
    // The figure's key wins over the palette's green even though its token has no colour, so knot
    // 2 becomes a hole and the green layer disappears.
    colors.keys = {{"B", "t.none"}};
    const WovenPicture picture(motifBook().motif("row"), 0, colors, false);
    ASSERT_EQ(picture.layers.size(), 1u);
    EXPECT_EQ(picture.layers[0].runs, (std::vector<WovenRun>{{0, 0, 2}, {4, 0, 1}}));
}

TEST(MotifColorsTest, ShiftingStepsThroughTheColourwaysInARing) {
    const Motif& motif = motifBook().motif("ways");
    MotifColors start = plain();
    start.keys = motif.colorways[0];
    EXPECT_EQ(start.shifted(motif, 0).keys, start.keys);
    EXPECT_EQ(start.shifted(motif, 1).keys, motif.colorways[1]);
    EXPECT_EQ(start.shifted(motif, 1).shifted(motif, -1).keys, start.keys);
    // Three colourways make the ring: four steps from 0 land on 1, and one step back from 0 lands
    // on 2.
    EXPECT_EQ(start.shifted(motif, 4).keys, motif.colorways[1]);
    EXPECT_EQ(start.shifted(motif, -1).keys, motif.colorways[2]);
    // Keys outside every colourway are laid over the colourway chosen.
    MotifColors own = plain();
    own.keys = {{"B", "t.c"}};
    // These keys match no colourway, so the step counts from colourway 0: one step on gives A
    // yellow from colourway 1, and the figure's own B is kept on top.
    const auto shifted = own.shifted(motif, 1).keys;
    EXPECT_EQ(shifted, (std::map<MotifLetter, std::string>{{"A", "t.v"}, {"B", "t.c"}}));
}

TEST(WovenGridTest, WeavesClipsAndNeverErases) {
    WovenGrid grid(4, 2);
    // Index 9 falls back to the last frame. B lands on x = 3, and A would land on x = 4, outside
    // the four columns, and is dropped.
    grid.weave(motifBook().motif("ways"), 9, 3, 1, plain());  // frame 1 ("BA"), half outside
    EXPECT_EQ(grid(3, 1), green);
    // A.A at x = 1 colours 1 and 3 and leaves 2 alone; the red at 3 replaces the green woven
    // before.
    grid.weave(motifBook().motif("hole"), 0, 1, 1, plain());
    EXPECT_EQ(grid(1, 1), red);
    EXPECT_EQ(grid(2, 1), std::nullopt);
    EXPECT_EQ(grid(3, 1), red);
    // Now the frame covers 2 to 4: knot 2 turns red, the hole falls on 3 and the last knot is
    // clipped. Cells 1 to 3 are then red, which gives the single run of 3 below.
    grid.weave(motifBook().motif("hole"), 0, 2, 1, plain());  // its empty knot keeps the red below
    EXPECT_EQ(grid(3, 1), red);
    EXPECT_EQ(grid(-1, 0), std::nullopt);
    const WovenPicture picture = grid.picture();
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.layers[0].runs, (std::vector<WovenRun>{{1, 1, 3}}));
    // A grid of no width has no cells whatever its height, so even (0, 0) is outside.
    WovenGrid none(0, 5);
    none.set(0, 0, red);
    EXPECT_EQ(none(0, 0), std::nullopt);
    EXPECT_TRUE(none.picture().layers.empty());
}

TEST(WovenKnotTest, SnapsToWholeDevicePixels) {
    // Each case is knot, scale and expected points. 3 at 1.5 is 4.5 pixels, rounded to 5, hence 5
    // / 1.5 points; 0.2 at 2 is 0.4 pixels, raised to one pixel or 0.5 points. A scale of 0.5
    // counts as 1, so 3 stays 3.
    const std::vector<std::tuple<double, double, double>> cases = {{3, 2, 3},   {2.5, 1, 3},         {0.2, 2, 0.5},
                                                                   {3, 0.5, 3}, {3, 1.5, 5.0 / 1.5}, {0.1, 1, 1}};
    for (const auto& [knot, scale, points] : cases)
        EXPECT_DOUBLE_EQ(wovenKnot(knot, scale), points) << knot << "@" << scale;
    EXPECT_EQ(wovenKnotPixels(3, 2), 6);
}

}  // namespace
}  // namespace orvan

#pragma once

// Letters into colours, colours into pictures: the colour of one knot of a figure (MotifColors), a canvas of
// knots (WovenGrid) and the run-length form in which all woven art is drawn (WovenPicture): one layer per
// colour, each a list of horizontal runs. Coordinates in knots, x to the right, y downwards.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "art/book/MotifBook.h"

namespace orvan {

struct WovenRun {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t length = 1;
    bool operator==(const WovenRun&) const = default;
};

// How a figure's letters become colours: its own keys first, then the motif's palette; then a theme (for the
// light page), or else the renames; then the book's colours.
struct MotifColors {
    const MotifBook* book = nullptr;
    std::map<MotifLetter, std::string> keys;
    std::map<std::string, std::string> refs;
    std::optional<MotifTheme> theme;

    std::optional<std::string> ref(const Motif& motif, const MotifLetter& letter) const;
    // The colour of the frame's knot at (x, y), inside the frame.
    std::optional<MotifColor> color(const Motif& motif, const MotifFrame& frame, std::int64_t x, std::int64_t y) const;
    // A copy whose keys step `by` through the motif's colourways, in a ring.
    MotifColors shifted(const Motif& motif, std::int64_t by) const;
    // A token's colour after one substitution (the theme's, with the knot's edge flag, or else the renames).
    std::optional<MotifColor> resolve(const std::string& token, bool edge) const;
};

struct WovenPicture {
    struct Layer {
        MotifColor color;
        std::vector<WovenRun> runs;
        bool operator==(const Layer&) const = default;
    };

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Layer> layers;

    WovenPicture() = default;
    WovenPicture(std::int64_t width, std::int64_t height,
                 const std::function<std::optional<MotifColor>(std::int64_t, std::int64_t)>& cell);
    // One frame of the motif in the figure's colours, optionally mirrored left to right.
    WovenPicture(const Motif& motif, std::size_t frame, const MotifColors& colors, bool mirrored);

    static WovenPicture empty() { return {}; }
    std::int64_t knots() const;
    bool operator==(const WovenPicture&) const = default;
};

class WovenGrid {
public:
    WovenGrid(std::int64_t width, std::int64_t height);

    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    std::optional<MotifColor> operator()(std::int64_t x, std::int64_t y) const;
    // Outside the grid: ignored. None clears the cell.
    void set(std::int64_t x, std::int64_t y, std::optional<MotifColor> color);
    // Paints the motif's frame (the last one for an index past the end) with its top-left knot at (x, y);
    // uncoloured knots leave the grid as it was.
    void weave(const Motif& motif, std::int64_t frame, std::int64_t x, std::int64_t y, const MotifColors& colors);
    WovenPicture picture() const;

private:
    std::int64_t width_;
    std::int64_t height_;
    std::vector<std::optional<MotifColor>> cells_;
};

// A knot of `knot` points at display scale `scale`, snapped to a whole number of device pixels (at least one).
double wovenKnot(double knot, double scale);
// The device pixels of that knot.
std::int64_t wovenKnotPixels(double knot, double scale);

}  // namespace orvan

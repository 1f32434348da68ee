/*
 * Turns motif frames and colour functions into pictures made of one layer per colour, each a list
 * of horizontal runs. A knot's letter becomes a token through MotifColors, the token becomes a
 * colour in the book, and RunBuilder gathers equal neighbours into runs. A picture can be made
 * straight from a frame, or several motifs can be woven into a WovenGrid first and read out
 * together. The last two functions fit the size of a knot to whole pixels.
 */
#include "art/book/WovenRaster.h"

#include <algorithm>
#include <cmath>

#include "art/book/PositiveModulo.h"

namespace orvan {
namespace {

// Scans the colours row by row into runs; layers open in the order their colour is first met.
class RunBuilder {
public:
    explicit RunBuilder(WovenPicture& picture) : picture_(picture) {}

    // keys_ runs parallel to the picture's layers, so the picture must have no layers when the
    // builder starts. The last colour is kept aside because the same one often follows, which
    // saves the search.
    void add(MotifColor color, std::int64_t x, std::int64_t y, std::int64_t length) {
        const std::uint32_t key = (std::uint32_t(color.red) << 16) | (std::uint32_t(color.green) << 8) | color.blue;
        std::size_t index;
        if (key == lastKey_) {
            index = lastIndex_;
        } else {
            const auto found = std::find(keys_.begin(), keys_.end(), key);
            if (found == keys_.end()) {
                keys_.push_back(key);
                picture_.layers.push_back({color, {}});
                index = picture_.layers.size() - 1;
            } else {
                index = static_cast<std::size_t>(found - keys_.begin());
            }
            lastKey_ = key;
            lastIndex_ = index;
        }
        picture_.layers[index].runs.push_back({x, y, length});
    }

    // A run ends at a colour change, a bare knot or the end of the row. A row of red, red, bare,
    // blue gives {0, y, 2} in the red layer and {3, y, 1} in the blue.
    template <class Cell>
    void scan(std::int64_t width, std::int64_t height, const Cell& cell) {
        for (std::int64_t y = 0; y < height; ++y) {
            std::int64_t x = 0;
            while (x < width) {
                const std::optional<MotifColor> color = cell(x, y);
                if (!color) {
                    ++x;
                    continue;
                }
                std::int64_t end = x + 1;
                while (end < width && cell(end, y) == color) ++end;
                add(*color, x, y, end - x);
                x = end;
            }
        }
    }

private:
    WovenPicture& picture_;
    std::vector<std::uint32_t> keys_;
    // A packed colour uses only the low 24 bits, so this start value matches none and the first
    // knot goes through the search.
    std::uint32_t lastKey_ = 0xFFFFFFFF;
    std::size_t lastIndex_ = 0;
};

}  // namespace

// The figure's own keys win over the motif's palette; a letter in neither has no colour and stays
// bare.
std::optional<std::string> MotifColors::ref(const Motif& motif, const MotifLetter& letter) const {
    if (const auto found = keys.find(letter); found != keys.end()) return found->second;
    if (const auto found = motif.palette.find(letter); found != motif.palette.end()) return found->second;
    return std::nullopt;
}

// A theme takes over completely: the renamings in refs are not consulted while one is set, and
// `edge` matters only then. A renaming is followed once, not as a chain.
std::optional<MotifColor> MotifColors::resolve(const std::string& token, bool edge) const {
    if (!book) return std::nullopt;
    if (theme) return book->color(theme->ref(token, edge));
    if (const auto renamed = refs.find(token); renamed != refs.end()) return book->color(renamed->second);
    return book->color(token);
}

std::optional<MotifColor> MotifColors::color(const Motif& motif, const MotifFrame& frame, std::int64_t x,
                                             std::int64_t y) const {
    const MotifLetter& letter = frame(x, y);
    if (letter.empty()) return std::nullopt;
    const auto token = ref(motif, letter);
    if (!token) return std::nullopt;
    const bool edge = theme && theme->edge.contains(*token) && frame.isEdge(x, y);
    return resolve(*token, edge);
}

// If the current keys are one of the colourways, the shift counts from there: with three, the last
// one shifted by 1 is (2 + 1) mod 3 = 0. Otherwise it counts from the start of the list, and the
// figure's own keys are laid over the result. The modulo has to be non-negative for negative
// shifts to give a valid index.
MotifColors MotifColors::shifted(const Motif& motif, std::int64_t by) const {
    if (by == 0 || motif.colorways.empty()) return *this;
    const auto k = static_cast<std::int64_t>(motif.colorways.size());
    MotifColors out = *this;
    const auto same = std::find(motif.colorways.begin(), motif.colorways.end(), keys);
    if (same != motif.colorways.end()) {
        out.keys = motif.colorways[static_cast<std::size_t>(positiveModulo((same - motif.colorways.begin()) + by, k))];
        return out;
    }
    out.keys = motif.colorways[static_cast<std::size_t>(positiveModulo(by, k))];
    for (const auto& [letter, token] : keys) out.keys[letter] = token;
    return out;
}

WovenPicture::WovenPicture(std::int64_t width, std::int64_t height,
                           const std::function<std::optional<MotifColor>(std::int64_t, std::int64_t)>& cell)
    : width(width), height(height) {
    RunBuilder(*this).scan(width, height, cell);
}

WovenPicture::WovenPicture(const Motif& motif, std::size_t frameIndex, const MotifColors& colors, bool mirrored)
    : width(motif.width), height(motif.height) {
    // A frame that does not exist gives an empty picture of the motif's size, unlike weave, which
    // takes the nearest frame.
    if (frameIndex >= motif.frames.size()) return;
    const MotifFrame& frame = motif.frames[frameIndex];
    width = frame.width;
    height = frame.height;
    // Each letter is resolved once (twice where a theme gives edges their own colour), then the frame is
    // scanned through that table.
    struct Resolved {
        std::optional<MotifColor> fill;
        std::optional<MotifColor> edge;
        bool edges = false;
    };
    // The knots point at entries of this table while it is still being filled, which needs a
    // container whose entries stay put on insertion, as a map's do.
    std::map<MotifLetter, Resolved> table;
    std::vector<const Resolved*> knots(frame.keys.size(), nullptr);
    for (std::size_t i = 0; i < frame.keys.size(); ++i) {
        const MotifLetter& letter = frame.keys[i];
        if (letter.empty()) continue;
        auto found = table.find(letter);
        if (found == table.end()) {
            Resolved resolved;
            if (const auto token = colors.ref(motif, letter)) {
                resolved.fill = colors.resolve(*token, false);
                resolved.edges = colors.theme && colors.theme->edge.contains(*token);
                if (resolved.edges) resolved.edge = colors.resolve(*token, true);
            }
            // A letter without a token is entered too, with no colour, so it is looked up once and
            // its knots stay bare.
            found = table.emplace(letter, resolved).first;
        }
        knots[i] = &found->second;
    }
    const auto cell = [&](std::int64_t x, std::int64_t y) -> std::optional<MotifColor> {
        // Mirroring only changes the column read: at width 5, x = 0 reads column 4. The edge test
        // uses that same column, so edge colours move with their knots.
        const std::int64_t column = mirrored ? width - 1 - x : x;
        const Resolved* resolved = knots[static_cast<std::size_t>(y * width + column)];
        if (!resolved) return std::nullopt;
        if (resolved->edges && frame.isEdge(column, y)) return resolved->edge;
        return resolved->fill;
    };
    RunBuilder(*this).scan(width, height, cell);
}

std::int64_t WovenPicture::knots() const {
    std::int64_t total = 0;
    for (const Layer& layer : layers) {
        for (const WovenRun& run : layer.runs) total += run.length;
    }
    return total;
}

// A size of zero or less leaves the cells empty, which the other methods check before they compute
// an index.
WovenGrid::WovenGrid(std::int64_t width, std::int64_t height) : width_(width), height_(height) {
    if (width > 0 && height > 0) cells_.resize(static_cast<std::size_t>(width * height));
}

std::optional<MotifColor> WovenGrid::operator()(std::int64_t x, std::int64_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || cells_.empty()) return std::nullopt;
    return cells_[static_cast<std::size_t>(y * width_ + x)];
}

// Knots outside the grid are dropped, so weave can place a motif partly over the border. Setting
// nullopt makes a knot bare again.
void WovenGrid::set(std::int64_t x, std::int64_t y, std::optional<MotifColor> color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || cells_.empty()) return;
    cells_[static_cast<std::size_t>(y * width_ + x)] = color;
}

// The frame index is clamped, so 7 in a motif of two frames weaves the second. Knots without a
// colour are skipped and leave what was woven before them visible.
void WovenGrid::weave(const Motif& motif, std::int64_t frameIndex, std::int64_t x, std::int64_t y,
                      const MotifColors& colors) {
    if (motif.frames.empty()) return;
    const auto last = static_cast<std::int64_t>(motif.frames.size()) - 1;
    const MotifFrame& frame = motif.frames[static_cast<std::size_t>(std::clamp<std::int64_t>(frameIndex, 0, last))];
    for (std::int64_t r = 0; r < frame.height; ++r) {
        for (std::int64_t c = 0; c < frame.width; ++c) {
            if (const auto color = colors.color(motif, frame, c, r)) set(x + c, y + r, color);
        }
    }
}

WovenPicture WovenGrid::picture() const {
    WovenPicture out;
    out.width = width_;
    out.height = height_;
    if (cells_.empty()) return out;
    RunBuilder(out).scan(width_, height_, [this](std::int64_t x, std::int64_t y) {
        return cells_[static_cast<std::size_t>(y * width_ + x)];
    });
    return out;
}

// A scale below 1 counts as 1, and a knot never gets less than one pixel. A knot of 2.5 at scale
// 1.5 is 3.75 pixels, rounded to 4.
std::int64_t wovenKnotPixels(double knot, double scale) {
    const double s = scale > 1 ? scale : 1;
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::round(knot * s)));
}

// Gives the rounded size back in unscaled units, so that knots laid side by side meet on pixel
// borders: 4 pixels at scale 1.5 are about 2.67.
double wovenKnot(double knot, double scale) {
    const double s = scale > 1 ? scale : 1;
    return static_cast<double>(wovenKnotPixels(knot, scale)) / s;
}

}  // namespace orvan

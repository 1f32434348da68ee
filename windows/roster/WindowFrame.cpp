/*
 * Converts window frames to and from their stored text and fits them onto the given screens.
 * parse() walks the text with Reader and gives up at the first mismatch. keepOnScreen() and
 * cascade() each choose a screen first and then leave the final fit to clampInto(), while
 * isUsable() only judges a frame. Nothing here keeps state between calls, and the first screen in
 * the list serves as the primary one.
 */
#include "windows/roster/WindowFrame.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvan::windowframe {
namespace {

constexpr double kLargest = 1e6;
constexpr double kMinimumSide = 200;
constexpr double kMinimumOverlapWidth = 200;
constexpr double kMinimumOverlapHeight = 100;

std::string number(double value) {
    char buffer[32];
    // Without a precision, to_chars writes the shortest digits that read back to the same double,
    // which fits in 32 bytes and ignores the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool expect(char c) {
        skipSpaces();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    std::optional<double> number() {
        skipSpaces();
        double value = 0;
        const char* begin = text_.data() + pos_;
        const auto result = std::from_chars(begin, text_.data() + text_.size(), value);
        if (result.ec != std::errc() || result.ptr == begin) return std::nullopt;
        pos_ += static_cast<std::size_t>(result.ptr - begin);
        // from_chars also accepts "nan" and "inf", so both are turned away here along with values
        // beyond the limit in either direction.
        if (!std::isfinite(value) || std::fabs(value) > kLargest) return std::nullopt;
        return value;
    }
    bool atEnd() {
        skipSpaces();
        return pos_ == text_.size();
    }

private:
    void skipSpaces() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

double overlap(double a0, double a1, double b0, double b1) {
    // Ranges that do not meet give a negative difference, cut to 0. Otherwise two negative sides
    // would multiply into a positive area in overlapArea().
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

double overlapArea(const WindowRect& a, const WindowRect& b) {
    return overlap(a.x, a.maxX(), b.x, b.maxX()) * overlap(a.y, a.maxY(), b.y, b.maxY());
}

}  // namespace

std::string text(const WindowRect& frame) {
    return "{{" + number(frame.x) + ", " + number(frame.y) + "}, {" + number(frame.width) + ", " +
           number(frame.height) + "}}";
}

std::optional<WindowRect> parse(std::string_view text) {
    Reader in(text);
    if (!in.expect('{') || !in.expect('{')) return std::nullopt;
    auto x = in.number();
    if (!x || !in.expect(',')) return std::nullopt;
    auto y = in.number();
    if (!y || !in.expect('}') || !in.expect(',') || !in.expect('{')) return std::nullopt;
    auto width = in.number();
    if (!width || !in.expect(',')) return std::nullopt;
    auto height = in.number();
    if (!height || !in.expect('}') || !in.expect('}') || !in.atEnd()) return std::nullopt;
    // Only the size must not be negative; x and y may be, as in "{{-12.5, 40}, {1200, 740}}".
    if (*width < 0 || *height < 0) return std::nullopt;
    return WindowRect{*x, *y, *width, *height};
}

bool isUsable(const WindowRect& frame, std::span<const ScreenArea> screens) {
    if (frame.width < kMinimumSide || frame.height < kMinimumSide) return false;
    // One screen must meet both minimums by itself. A frame 300 wide lying 150 on each of two
    // screens is not usable.
    return std::any_of(screens.begin(), screens.end(), [&frame](const ScreenArea& screen) {
        const WindowRect& v = screen.visible;
        return overlap(frame.x, frame.maxX(), v.x, v.maxX()) >= kMinimumOverlapWidth &&
               overlap(frame.y, frame.maxY(), v.y, v.maxY()) >= kMinimumOverlapHeight;
    });
}

WindowRect clampInto(const WindowRect& frame, const WindowRect& visible) {
    WindowRect out;
    out.width = std::min(frame.width, visible.width);
    out.height = std::min(frame.height, visible.height);
    // The size is cut first, so maxX() - width cannot fall left of the visible area. With x 3000
    // and width 1200 in an area from 1920 to 3200, x becomes 2000.
    out.x = std::min(std::max(frame.x, visible.x), visible.maxX() - out.width);
    out.y = std::min(std::max(frame.y, visible.y), visible.maxY() - out.height);
    return out;
}

WindowRect keepOnScreen(const WindowRect& frame, double pointX, double pointY, std::span<const ScreenArea> screens) {
    if (screens.empty()) return frame;
    const ScreenArea* chosen = &screens.front();
    for (const ScreenArea& screen : screens) {
        // The whole frame decides here, so a point on a panel still finds its screen; the fit
        // below uses the visible part. contains() leaves out the right and bottom edges, so a
        // point on a shared border belongs to one screen.
        if (screen.frame.contains(pointX, pointY)) {
            chosen = &screen;
            break;
        }
    }
    return clampInto(frame, chosen->visible);
}

WindowRect cascade(const WindowRect& reference, std::span<const ScreenArea> screens) {
    WindowRect moved = reference;
    moved.x += kCascadeStep;
    moved.y += kCascadeStep;
    if (screens.empty()) return moved;
    const ScreenArea* best = &screens.front();
    double bestArea = 0;
    for (const ScreenArea& screen : screens) {
        const double area = overlapArea(reference, screen.visible);
        // Strictly greater keeps the earlier screen on a tie, and the primary one when the
        // reference overlaps none.
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    const WindowRect& v = best->visible;
    // Past the screen's right or bottom edge the cascade starts again at that edge's opposite side.
    if (moved.maxX() > v.maxX()) moved.x = v.x;
    // Each axis wraps by itself: {700, 100, 1200, 740} on a visible area of {0, 30, 1920, 1050}
    // would reach 1922, so x returns to 0 while y goes on to 122.
    if (moved.maxY() > v.maxY()) moved.y = v.y;
    return clampInto(moved, v);
}

WindowRect centred(double width, double height, std::span<const ScreenArea> screens) {
    if (screens.empty()) return {0, 0, width, height};
    const WindowRect& v = screens.front().visible;
    const double w = std::min(width, v.width);
    const double h = std::min(height, v.height);
    // For 1200 × 740 in {0, 30, 1920, 1050}: x = 720 / 2 = 360, y = 30 + 310 / 2 = 185.
    return {v.x + (v.width - w) / 2, v.y + (v.height - h) / 2, w, h};
}

}  // namespace orvan::windowframe

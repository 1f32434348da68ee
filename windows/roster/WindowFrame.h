#pragma once

// Window frames as the roster keeps them, and the rules that keep a frame on a screen that exists.
//
// Coordinates are the desktop's: screen points with the origin at the top left of the primary screen and y
// growing downwards. The screens are an input (the registry reads them from the window system), so these
// rules hold without any window system.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvan {

struct WindowRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool contains(double px, double py) const { return px >= x && px < maxX() && py >= y && py < maxY(); }
    bool operator==(const WindowRect&) const = default;
};

struct ScreenPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// One attached screen: its whole frame and the part windows may use (without panels and docks).
struct ScreenArea {
    WindowRect frame;
    WindowRect visible;
    bool operator==(const ScreenArea&) const = default;
};

namespace windowframe {

// The stored text of a frame: "{{x, y}, {width, height}}" with the shortest decimal form of each number.
std::string text(const WindowRect& frame);
// Reads text() back. Spaces around the numbers are optional. Anything else, numbers that are not finite or
// lie beyond a million points, or a negative size gives none.
std::optional<WindowRect> parse(std::string_view text);

// At least 200 × 200 points, and some screen's visible frame overlaps it by at least 200 points in width and
// 100 in height.
bool isUsable(const WindowRect& frame, std::span<const ScreenArea> screens);

// The frame moved (and shrunk where needed) into the visible frame of the screen holding the point, else of
// the primary screen (the first); unchanged when there is no screen.
WindowRect keepOnScreen(const WindowRect& frame, double pointX, double pointY, std::span<const ScreenArea> screens);

// The frame moved (and shrunk where needed) into the given visible area.
WindowRect clampInto(const WindowRect& frame, const WindowRect& visible);

// The frame of the reference window moved right and down by one cascade step, kept on the reference's
// screen (the screen it overlaps most, else the primary one).
WindowRect cascade(const WindowRect& reference, std::span<const ScreenArea> screens);

// A frame of the given size centred in the primary screen's visible frame (shrunk to fit); at the origin
// when there is no screen.
WindowRect centred(double width, double height, std::span<const ScreenArea> screens);

inline constexpr double kCascadeStep = 22;

}  // namespace windowframe
}  // namespace orvan

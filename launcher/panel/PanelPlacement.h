#pragma once

// Where the launcher panel goes: on the screen under the pointer, centred, its top 13 % of the screen's
// height below the top of the usable area, sized from the stored size within the panel's limits. Screen
// coordinates grow rightwards and downwards, in logical pixels.

#include <optional>
#include <vector>

namespace orvan {

struct PanelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const PanelRect&) const = default;
};

struct PanelScreen {
    PanelRect frame;    // the whole screen
    PanelRect visible;  // without panels and docks
    bool operator==(const PanelScreen&) const = default;
};

struct PanelPlacement {
    static constexpr double minimumWidth = 640;
    static constexpr double minimumHeight = 480;
    static constexpr double defaultWidth = 1160;
    static constexpr double defaultHeight = 600;
    static constexpr double topInset = 0.13;

    // The size a new panel gets from the stored one: a stored value not above 0 takes the default; never
    // below the minimum.
    static PanelRect initialSize(std::optional<double> storedWidth, std::optional<double> storedHeight);

    // The frame on the first screen (in the given order) that holds the pointer, else on `mainScreen`; none
    // when there is no screen at all (the caller centres the panel). A stored value not above 0 takes the
    // panel's current size.
    static std::optional<PanelRect> place(const std::vector<PanelScreen>& screens,
                                          std::optional<std::size_t> mainScreen, double pointerX, double pointerY,
                                          std::optional<double> storedWidth, std::optional<double> storedHeight,
                                          const PanelRect& current);
};

}  // namespace orvan

/*
 * Works out the launcher panel's rectangle by arithmetic on its arguments alone, keeping no state
 * between calls. Both methods swap an absent or non-positive stored size for a fallback and then
 * raise the result to the minimum. Placing also picks a screen, caps the size at that screen's
 * usable area and derives the position from the capped size, so the size has to be settled first.
 */
#include "launcher/panel/PanelPlacement.h"

#include <algorithm>

namespace orvan {

namespace {

double positive(std::optional<double> stored, double fallback) { return stored && *stored > 0 ? *stored : fallback; }

}  // namespace

PanelRect PanelPlacement::initialSize(std::optional<double> storedWidth, std::optional<double> storedHeight) {
    return PanelRect{0, 0, std::max(positive(storedWidth, defaultWidth), minimumWidth),
                     std::max(positive(storedHeight, defaultHeight), minimumHeight)};
}

std::optional<PanelRect> PanelPlacement::place(const std::vector<PanelScreen>& screens,
                                               std::optional<std::size_t> mainScreen, double pointerX, double pointerY,
                                               std::optional<double> storedWidth, std::optional<double> storedHeight,
                                               const PanelRect& current) {
    const PanelScreen* screen = nullptr;
    for (const PanelScreen& candidate : screens) {
        // The whole frame is tested, not the usable area, so a pointer resting on a dock still
        // selects that dock's screen.
        if (candidate.frame.contains(pointerX, pointerY)) {
            screen = &candidate;
            break;
        }
    }
    // An index beyond the list is ignored and ends in no placement instead of a read past the end.
    if (screen == nullptr && mainScreen && *mainScreen < screens.size()) screen = &screens[*mainScreen];
    if (screen == nullptr) return std::nullopt;
    const PanelRect& v = screen->visible;
    // Never wider or taller than the usable area, even when that is below the panel's minimum.
    const double width = std::min(std::max(positive(storedWidth, current.width), minimumWidth), v.width);
    const double height = std::min(std::max(positive(storedHeight, current.height), minimumHeight), v.height);
    const double x = v.x + v.width / 2 - width * 0.5;
    // The second term keeps the bottom edge inside the usable area. With an area from y 30 and
    // 1000 high, a 600 high panel sits at min(160, 430) = 160, while a 900 high one moves up to
    // min(160, 130) = 130.
    const double y = std::min(v.y + topInset * v.height, v.y + v.height - height);
    return PanelRect{x, y, width, height};
}

}  // namespace orvan

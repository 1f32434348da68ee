/*
 * Speaks each confirmation and runs the capsule through its life on the surface. present sizes,
 * places and shows it, then leaves a timer that leads to remove, which fades it and at the end
 * takes it off the screen. The timer and the fade's completion both carry the generation they were
 * made for and stop short when a newer one is current.
 */
#include "launcher/chat/CopyConfirmation.h"

#include <chrono>

#include "os/accessibility/SpokenAnnouncer.h"

namespace orvan {

CopyConfirmation::CopyConfirmation(SpokenAnnouncer& announcer, CopyConfirmationSurface& surface, RunLoop& loop)
    : announcer_(announcer), surface_(surface), loop_(loop) {}

CopyConfirmation::~CopyConfirmation() {
    if (pendingRemoval_) loop_.cancel(*pendingRemoval_);
}

ScreenRect CopyConfirmation::placement(const ScreenRect& anchor, double width, double height) {
    const double x = anchor.x + anchor.width / 2 - width / 2;
    const double y = anchor.y + anchor.height - liftAboveAnchor - height;
    return {x, y, width, height};
}

void CopyConfirmation::present(const std::string& words, bool failed, std::optional<ScreenRect> anchor) {
    announcer_.announce(words);
    // The generation and the timer stay as they are here, so a capsule already up still leaves on
    // its own schedule.
    if (!anchor) return;

    const std::uint64_t generation = ++generation_;
    const auto [width, height] = surface_.prepare(words, failed);
    const ScreenRect frame = placement(*anchor, width, height);
    surface_.showAndFadeIn(frame.x, frame.y, frame.width, frame.height, fadeInSeconds);

    if (pendingRemoval_) loop_.cancel(*pendingRemoval_);
    pendingRemoval_ =
        loop_.postAfter(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(visibleSeconds)),
                        [this, generation] { remove(generation); });
}

void CopyConfirmation::remove(std::uint64_t generation) {
    // The timer has fired, so its id is forgotten and neither present nor the destructor cancels
    // it later.
    pendingRemoval_.reset();
    if (generation != generation_) return;
    surface_.fadeOut(fadeOutSeconds, [this, generation] {
        // A newer confirmation came while this one faded: it stays.
        if (generation == generation_) surface_.orderOut();
    });
}

}  // namespace orvan

#pragma once

// The copy confirmation: for a moment, a small capsule over the lower middle of a window says that text was
// copied (or that copying failed), and every confirmation is spoken to screen-reader users. This is its
// timing and placement, without Qt: a surface (CopyConfirmationPanel in the app) draws it. Main thread only.
//
// present(): announce the words; with an anchor window, show the capsule centred on the anchor with its
// lower edge 56 points above the anchor's, fade it in (0.12 s), and 1.6 s after the latest present fade it
// out (0.18 s) and take it away. Every present counts a generation up; a removal or a fade-out completion of
// an older generation does nothing, so a confirmation is never hidden by the end of an earlier one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/async/Executor.h"
#include "base/async/RunLoop.h"

namespace orvan {

class SpokenAnnouncer;

// A rectangle in screen coordinates, y growing downwards, in logical pixels.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// What draws the capsule: one floating window, made on first use and kept for the life of the app.
class CopyConfirmationSurface {
public:
    virtual ~CopyConfirmationSurface() = default;
    // Puts the capsule with these words and look into the window and gives the window's size.
    virtual std::pair<double, double> prepare(const std::string& words, bool failed) = 0;
    // Places the window at (x, y) with that size, at opacity 0, in front of every window, without taking
    // focus, and fades it in over `seconds` (a running fade stops).
    virtual void showAndFadeIn(double x, double y, double width, double height, double seconds) = 0;
    // Fades the window out over `seconds`, then calls `done`.
    virtual void fadeOut(double seconds, std::function<void()> done) = 0;
    // Takes the window off the screen (it stays made for the next time).
    virtual void orderOut() = 0;
};

class CopyConfirmation {
public:
    static constexpr double fadeInSeconds = 0.12;
    static constexpr double visibleSeconds = 1.6;
    static constexpr double fadeOutSeconds = 0.18;
    static constexpr double liftAboveAnchor = 56;

    CopyConfirmation(SpokenAnnouncer& announcer, CopyConfirmationSurface& surface, RunLoop& loop);
    ~CopyConfirmation();
    CopyConfirmation(const CopyConfirmation&) = delete;
    CopyConfirmation& operator=(const CopyConfirmation&) = delete;

    void present(const std::string& words, bool failed, std::optional<ScreenRect> anchor);

    // The capsule's frame for that size over that anchor.
    static ScreenRect placement(const ScreenRect& anchor, double width, double height);

    std::uint64_t generation() const { return generation_; }

private:
    void remove(std::uint64_t generation);

    SpokenAnnouncer& announcer_;
    CopyConfirmationSurface& surface_;
    RunLoop& loop_;
    std::uint64_t generation_ = 0;
    std::optional<TimerId> pendingRemoval_;
};

}  // namespace orvan

#pragma once

// Putting the focus back into the app the launcher came over, on an X11 desktop: the window that was active
// in it when the launcher opened, activated again for the person's last action, and the caret of its focused
// text field where the app publishes it on the accessibility bus. The caret is read when the focus is noted,
// on the bus's thread; a restore waits for that read a short while, and leaves the caret when the bus does not get
// to it within the restore's bound. The window's part runs on a thread of the restorer's own, which no other
// work holds up. Each failure is said in the log with its reason, and a caret that cannot be put back leaves the
// window's part done.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "launcher/panel/LauncherNeighbours.h"

namespace orvan {

class CaretAccess;
class DesktopWindows;
class Executor;
class RunLoop;
class SerialQueue;

class DesktopFocusRestorer final : public LauncherFocusRestorer {
public:
    // How long a restore waits for the caret read that began with the capture.
    static constexpr std::chrono::milliseconds kCaretWait{500};
    // Captures kept for a restore; an older one is let go.
    static constexpr std::size_t kKept = 4;

    struct Options {
        // Where the window's reads and writes run; default a queue of the restorer's own.
        Executor* work = nullptr;
        // Where the caret's reads and writes run; default the accessibility bus's thread.
        Executor* caretWork = nullptr;
        // The window manager's windows (called on `work`) and the accessibility bus's carets (called on
        // `caretWork`); blocking; null: not there.
        std::function<DesktopWindows*()> windows;
        std::function<CaretAccess*()> carets;
    };

    explicit DesktopFocusRestorer(Options options);
    ~DesktopFocusRestorer() override;

    // Notes the focus of process `pid` in its window `window` and starts reading its caret. Main thread; never
    // blocks.
    FocusSnapshot capture(std::int32_t pid, std::uint32_t window);

    Task<FocusRestore::Plan> restoreFocus(FocusSnapshot focus, std::optional<std::uint32_t> eventTime,
                                          Duration within) override;

    struct Capture;

private:
    Options options_;
    std::unique_ptr<SerialQueue> ownWork_;  // `work` unless one was given
    std::uint64_t captures_ = 0;
    std::map<std::uint64_t, std::shared_ptr<Capture>> kept_;
};

}  // namespace orvan

#pragma once

// The keeper of markup windows: one at a time, and each finished exactly once, whichever way it ends (the view
// finishes with a picture, the view is cancelled, the window is closed). Presenting a new window closes the
// open one, which then hands nothing on. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "base/Bytes.h"
#include "base/Observable.h"

namespace orvan {

// A markup window as the keeper handles it.
class MarkupWindow {
public:
    virtual ~MarkupWindow() = default;
    // Closes the window; the window stays valid.
    virtual void close() = 0;
    // Called when the window is about to close (by its close button or by close()).
    [[nodiscard]] virtual Observable::Subscription observeWillClose(std::function<void()> closing) = 0;
};

class MarkupWindows {
public:
    using Done = std::function<void(std::optional<Bytes>)>;

    MarkupWindows();
    ~MarkupWindows();
    MarkupWindows(const MarkupWindows&) = delete;
    MarkupWindows& operator=(const MarkupWindows&) = delete;

    // The one keeper of the app.
    static MarkupWindows& shared();

    // Makes the window the current one (closing the one before, which then finishes with nothing) and answers
    // its finishing function: the view calls it with the marked-up PNG, or with nothing for a cancel. `done`
    // runs once, with nothing when the window closes first.
    Done present(std::shared_ptr<MarkupWindow> window, Done done);

    std::shared_ptr<MarkupWindow> current() const;

private:
    struct Keeper;
    std::shared_ptr<Keeper> keeper_;
};

}  // namespace orvan

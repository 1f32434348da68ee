#pragma once

// What the calculator and the character picker use of the launcher that shows them: the sign-in gate, the
// captured context of the current showing, hiding the panel, giving text or focus back to the app the launcher
// was called over, the tab strip and the launcher's interaction count. AppStateToolHost serves it over the
// launcher state; tests use a fake. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "launcher/panel/CaptureSnapshot.h"

namespace orvan {

class AppState;

class ToolHost {
public:
    virtual ~ToolHost() = default;
    // True when signed in; otherwise the launcher shows its sign-in screen and the answer is false.
    virtual bool requireSignIn() = 0;
    // What the launcher captured from the app it was called over.
    virtual CaptureSnapshot snapshot() const = 0;
    virtual void hidePanel() = 0;
    // Pastes the text into the snapshot's app.
    virtual void insert(std::string text, CaptureSnapshot snapshot) = 0;
    // Brings the app back to the front with its captured focus.
    virtual void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) = 0;
    // The previous (-1) or next (+1) launcher tab, wrapping around.
    virtual void moveTab(int step) = 0;
    // The launcher shows the character picker.
    virtual bool showsCharacters() const = 0;
    // The process-wide count of launcher interactions: work that must not act after the launcher moved on
    // notes it and compares.
    virtual std::uint64_t generation() const = 0;
    // Called each time the launcher opens a tool or a tab, or the panel is shown.
    [[nodiscard]] virtual Observable::Subscription observeSessionTick(std::function<void()> changed) = 0;
};

// The launcher state as the tools' host. The state must outlive it.
std::unique_ptr<ToolHost> makeAppStateToolHost(AppState& state);

}  // namespace orvan

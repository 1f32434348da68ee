#pragma once

// Owner changes of an X11 selection through XFixes: the server reports each new owner, an owner window that
// is destroyed and an owner client that goes, so a watcher needs to look only when the selection changed.
// XcbSelectionOwnerWatch runs this on a thread and connection of its own; the clipboard reader uses the two
// calls below on its connection.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

// Asks the server to report `selection`'s owner changes to `window`. The XFixes first event code, none when
// the server has no XFixes.
std::optional<std::uint8_t> selectOwnerChanges(xcb_connection_t* c, xcb_window_t window, xcb_atom_t selection);
// The event is an owner change reported as asked above.
bool isOwnerChange(const xcb_generic_event_t& event, std::uint8_t firstEvent);

class XcbSelectionOwnerWatch {
public:
    // Starts a thread that connects to `display` (nullopt: $DISPLAY) and calls `changed` on that thread each
    // time the selection named `selection` ("PRIMARY") changes owner. `unavailable` is called there when no X
    // server with XFixes answers. Does not block.
    static std::unique_ptr<XcbSelectionOwnerWatch> start(std::optional<std::string> display, std::string selection,
                                                         std::function<void()> changed,
                                                         std::function<void()> unavailable = {});
    // Stops the thread and closes the connection.
    ~XcbSelectionOwnerWatch();
    XcbSelectionOwnerWatch(const XcbSelectionOwnerWatch&) = delete;
    XcbSelectionOwnerWatch& operator=(const XcbSelectionOwnerWatch&) = delete;

    struct State;

private:
    explicit XcbSelectionOwnerWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orvan

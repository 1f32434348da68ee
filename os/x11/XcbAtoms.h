#pragma once

// Looks up an X atom by name on a connection (a round trip to the X server); XCB_ATOM_NONE when the server
// gives no answer.

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// A reply of the X server, freed with the owner.
struct XcbFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Latin-1 text (an ICCCM STRING property) as UTF-8.
std::string latin1ToUTF8(std::string_view text);

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// A connection to `display` (nullopt: $DISPLAY); nullptr when no X server answers. Every X connection is made
// here, one at a time (libXau looks up the authority file in a static buffer). Blocks (the callers that
// may not block on a loop thread check that first).
xcb_connection_t* connectDisplay(const std::optional<std::string>& display);

// The process id in an X-Resource answer for one client (asked with XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID),
// when it holds one.
std::optional<std::int32_t> processInReply(const xcb_res_query_client_ids_reply_t* reply);
// The process of the client that made `window`, asked through X-Resource (a round trip).
std::optional<std::int32_t> processOfWindow(xcb_connection_t* connection, xcb_window_t window);

// Asks an EWMH window manager to make `window` the active one (a _NET_ACTIVE_WINDOW message to the root
// window): `source` 1 for an application, 2 for a pager or switcher acting for the person; `time` is the
// X server time of the person's action. Flushes the connection.
void sendActiveWindowRequest(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindow,
                             xcb_window_t window, std::uint32_t time, std::uint32_t source);

}  // namespace orvan

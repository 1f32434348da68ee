#pragma once

// Looks up an X atom by name on a connection (a round trip to the X server); XCB_ATOM_NONE when the server
// gives no answer.

#include <xcb/xcb.h>

namespace orvan {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

}  // namespace orvan

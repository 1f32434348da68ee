/*
 * Reads the primary selection by asking its owner to convert it to UTF-8 into a property of a
 * hidden window, then fetching that property. `connect` prepares the connection, window and atoms
 * once, and later calls reuse them. A read finds the owner, optionally checks its process, sends
 * the request, waits for the notify event and only then takes the property. All of this shares one
 * connection and event queue, so each public call holds the mutex from start to end.
 */
#include "os/x11/XcbPrimarySelection.h"

#include <poll.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/Text.h"
#include "base/async/BlockingGuard.h"
#include "os/x11/XcbAtoms.h"

namespace orvan {

// Owns the connection, which closes with it. Its methods do not lock: the caller must already hold
// `mutex`.
struct XcbPrimarySelection::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t requestor = 0;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t incr = XCB_ATOM_NONE;
    bool hasResource = false;
    std::mutex mutex;

    ~State() {
        if (connection != nullptr) xcb_disconnect(connection);
    }

    std::optional<std::int32_t> processOf(xcb_window_t window) {
        // Without the X-Resource extension no process can be told, so a read limited to a process
        // then finds nothing.
        if (!hasResource) return std::nullopt;
        return processOfWindow(connection, window);
    }

    std::optional<xcb_window_t> owner() {
        // Sends the request and waits for its reply. A failed reply and a selection without an
        // owner both come back as none.
        XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, XCB_ATOM_PRIMARY), nullptr));
        if (!reply || reply->owner == XCB_NONE) return std::nullopt;
        return reply->owner;
    }

    // Waits for the owner's answer until the deadline; false when none came.
    bool awaitNotify(std::chrono::steady_clock::time_point deadline, bool& refused) {
        const int fd = xcb_get_file_descriptor(connection);
        for (;;) {
            // Queued events are drained before polling, because xcb may have read the answer from
            // the socket while fetching a reply, and poll would then sleep on a quiet socket.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                // The top bit marks events sent by another client through SendEvent, as selection
                // answers are, so it is masked off before comparing.
                const bool notify = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                if (notify) {
                    const auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                    const bool ours = n->requestor == requestor && n->selection == XCB_ATOM_PRIMARY;
                    // A notify without a property is the owner's way of saying it cannot convert
                    // to the requested type.
                    refused = n->property == XCB_NONE;
                    std::free(event);
                    if (ours) return true;
                    continue;
                }
                std::free(event);
            }
            if (xcb_connection_has_error(connection)) return false;
            // The remaining time is worked out anew on each pass, so unrelated events, such as
            // changes to the window's properties, cannot stretch the wait. Less than a millisecond
            // left rounds to 0 and ends it.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(left.count()));
        }
    }
};

std::unique_ptr<XcbPrimarySelection> XcbPrimarySelection::connect(const std::optional<std::string>& display) {
    assertBlockingAllowed("X display connection");
    xcb_connection_t* connection = connectDisplay(display);
    if (connection == nullptr) return nullptr;
    auto state = std::make_unique<State>();
    // Stored at once, so that the state closes the connection on any way out.
    state->connection = connection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    state->requestor = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An input-only window that is never mapped: it exists just to receive the property and the
    // notify event.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, state->requestor, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    state->utf8String = internAtom(connection, "UTF8_STRING");
    state->property = internAtom(connection, "_ORVAN_PRIMARY");
    state->incr = internAtom(connection, "INCR");
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
    state->hasResource = res != nullptr && res->present;
    xcb_flush(connection);
    return std::unique_ptr<XcbPrimarySelection>(new XcbPrimarySelection(std::move(state)));
}

XcbPrimarySelection::XcbPrimarySelection(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because destroying the `unique_ptr` needs the complete `State`, which the header
// only declares.
XcbPrimarySelection::~XcbPrimarySelection() = default;

std::optional<std::int32_t> XcbPrimarySelection::ownerProcess() {
    // A read in progress holds this lock while it waits for its owner, so this call can block for
    // that long too.
    std::lock_guard lock(state_->mutex);
    const auto owner = state_->owner();
    if (!owner) return std::nullopt;
    return state_->processOf(*owner);
}

std::optional<std::string> XcbPrimarySelection::text(std::optional<std::int32_t> pid) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    xcb_connection_t* c = s.connection;
    const auto owner = s.owner();
    if (!owner) return std::nullopt;
    // An owner whose process is unknown also differs from `pid`, so it is turned away rather than
    // assumed to match.
    if (pid && s.processOf(*owner) != pid) return std::nullopt;

    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    // Clears what an earlier read may have left, so that old text is not taken for the new answer.
    xcb_delete_property(c, s.requestor, s.property);
    xcb_convert_selection(c, s.requestor, XCB_ATOM_PRIMARY, s.utf8String, s.property, XCB_CURRENT_TIME);
    xcb_flush(c);
    bool refused = false;
    if (!s.awaitNotify(deadline, refused) || refused) return std::nullopt;

    // One byte past the limit tells a text that is too large from one that just fits.
    const std::uint32_t longs = static_cast<std::uint32_t>((kMaxBytes + 1 + 3) / 4);
    // The length is asked for in units of four bytes: 20,971,520 + 4 over 4 gives 5,242,881 units,
    // or 20,971,524 bytes. A text up to four bytes too large shows in `length`, a larger one in
    // `bytes_after`. The server deletes the property only when it was read to its end.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 1, s.requestor, s.property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    xcb_flush(c);
    // A property that is missing has format 0, so it is rejected here along with data that is not
    // made of bytes.
    if (!reply || reply->type == s.incr || reply->format != 8) return std::nullopt;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (length > kMaxBytes || reply->bytes_after > 0) return std::nullopt;
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    // An owner may answer with STRING although UTF-8 was asked for. That type is Latin-1, so byte
    // E9 has to become C3 A9, where the UTF-8 path would replace it as broken.
    if (reply->type == XCB_ATOM_STRING) {
        return latin1ToUTF8(bytes);
    }
    return text::sanitizeUTF8(bytes);
}

}  // namespace orvan

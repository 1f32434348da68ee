#include "os/x11/XcbAtoms.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orvan {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

xcb_connection_t* connectDisplay(const std::optional<std::string>& display) {
    // libXau finds the authority file through a static buffer: connections are made one at a time (every X
    // connection of the app is made here).
    static std::mutex connecting;
    std::unique_lock lock(connecting);
    xcb_connection_t* connection = xcb_connect(display ? display->c_str() : nullptr, nullptr);
    lock.unlock();
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        if (connection != nullptr) xcb_disconnect(connection);
        return nullptr;
    }
    return connection;
}

std::optional<std::int32_t> processInReply(const xcb_res_query_client_ids_reply_t* reply) {
    if (reply == nullptr) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
        if (xcb_res_client_id_value_value_length(it.data) < 1) continue;
        const std::uint32_t value = *xcb_res_client_id_value_value(it.data);
        if (value != 0 && value <= 0x7FFFFFFFu) return static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

std::optional<std::int32_t> processOfWindow(xcb_connection_t* connection, xcb_window_t window) {
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
    return processInReply(reply.get());
}

std::string latin1ToUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

void sendActiveWindowRequest(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t activeWindow,
                             xcb_window_t window, std::uint32_t time, std::uint32_t source) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindow;
    message.data.data32[0] = source;
    message.data.data32[1] = time;
    message.data.data32[2] = XCB_NONE;  // the requester's own active window: none
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace orvan

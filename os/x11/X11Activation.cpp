#include "os/x11/X11Activation.h"

#include <xcb/xcb.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "os/x11/XcbAtoms.h"

namespace orvan {

struct X11Activation::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t clock = 0;  // an unmapped window whose property changes tell the server's time
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t timeProperty = XCB_ATOM_NONE;

    ~State() {
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

std::unique_ptr<X11Activation> X11Activation::connect(const std::optional<std::string>& display) {
    xcb_connection_t* connection = connectDisplay(display);
    if (connection == nullptr) return nullptr;
    auto state = std::make_unique<State>();
    state->connection = connection;
    state->root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    state->clock = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, state->clock, state->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    state->activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    state->timeProperty = internAtom(connection, "_ORVAN_TIMESTAMP");
    xcb_flush(connection);
    return std::unique_ptr<X11Activation>(new X11Activation(std::move(state)));
}

X11Activation::X11Activation(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Activation::~X11Activation() = default;

std::optional<std::uint32_t> X11Activation::serverTime() {
    xcb_connection_t* c = state_->connection;
    // Appending nothing to a property changes nothing but still sends a notice stamped with the server's time.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, state_->clock, state_->timeProperty, XCB_ATOM_CARDINAL, 32, 0,
                        nullptr);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        std::optional<std::uint32_t> time;
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notice->window == state_->clock && notice->atom == state_->timeProperty) time = notice->time;
        }
        std::free(event);
        if (time) return time;
    }
    return std::nullopt;  // the connection broke
}

void X11Activation::requestActive(std::uint32_t window, std::optional<std::uint32_t> time) {
    if (!time) time = serverTime();
    // From an application (source 1).
    sendActiveWindowRequest(state_->connection, state_->root, state_->activeWindow, window,
                            time.value_or(XCB_CURRENT_TIME), 1);
}

std::optional<std::uint32_t> startupIdTime(std::string_view startupId) {
    const std::size_t at = startupId.rfind("_TIME");
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view digits = startupId.substr(at + 5);
    std::uint32_t time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return time;
}

}  // namespace orvan

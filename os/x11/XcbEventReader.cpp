#include "os/x11/XcbEventReader.h"

#include <cstdlib>

#include "base/async/BlockingGuard.h"
#include "os/x11/XcbAtoms.h"

namespace orvan {

std::unique_ptr<XcbEventReader> XcbEventReader::connect(const std::optional<std::string>& display, Logger logger,
                                                        std::string purpose) {
    assertBlockingAllowed("X display connection");
    xcb_connection_t* connection = connectDisplay(display);
    if (connection == nullptr) return nullptr;
    return std::unique_ptr<XcbEventReader>(new XcbEventReader(connection, std::move(logger), std::move(purpose)));
}

XcbEventReader::XcbEventReader(xcb_connection_t* connection, Logger logger, std::string purpose)
    : connection_(connection), logger_(std::move(logger)), purpose_(std::move(purpose)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // A message sent to a window with no event mask goes to the client that made the window: this one.
    wakeWindow_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
}

XcbEventReader::~XcbEventReader() {
    stop();
    xcb_disconnect(connection_);
}

void XcbEventReader::start(EventHandler handler) {
    if (reader_.joinable()) return;
    handler_ = std::move(handler);
    reader_ = std::thread([this] { read(); });
}

void XcbEventReader::stop() {
    if (!reader_.joinable()) return;
    // A broken connection has ended the reader already.
    if (xcb_connection_has_error(connection_) != 0) {
        reader_.join();
        return;
    }
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = wakeWindow_;
    xcb_send_event(connection_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(connection_);
    reader_.join();
}

void XcbEventReader::read() {
    // xcb_wait_for_event hands out what is queued inside xcb before it waits on the socket, and wakes when
    // another thread's wait for a reply reads an event.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
        const bool wake = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                          reinterpret_cast<xcb_client_message_event_t*>(event)->window == wakeWindow_;
        if (!wake && handler_) handler_(*event);
        std::free(event);
        if (wake) return;
    }
    logger_.error("the X server connection for %{public}s closed", purpose_);
}

}  // namespace orvan

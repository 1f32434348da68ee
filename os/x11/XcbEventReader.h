#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "os/log/Log.h"

namespace orvan {

// A connection to an X server whose events are read on a thread of its own. Other threads may make
// requests on the connection (and wait for replies) while the reader runs: events that such a wait reads
// off the socket are queued inside xcb, and the reader takes them from that queue too, so none sits unseen
// until some later event arrives.
class XcbEventReader {
public:
    // Called on the reader thread for each event; the event is freed when it returns.
    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers. `logger` and `purpose`
    // name the connection in the line logged when the server goes away ("... for <purpose> closed").
    static std::unique_ptr<XcbEventReader> connect(const std::optional<std::string>& display, Logger logger,
                                                   std::string purpose);

    // Stops the reader and closes the connection.
    ~XcbEventReader();

    XcbEventReader(const XcbEventReader&) = delete;
    XcbEventReader& operator=(const XcbEventReader&) = delete;

    xcb_connection_t* connection() const noexcept { return connection_; }
    xcb_window_t root() const noexcept { return root_; }

    // Starts the reader thread (once). Events already queued inside xcb are handled first.
    void start(EventHandler handler);

    // Wakes the reader, waits for it to finish the event in hand and end. Safe to call more than once.
    void stop();

private:
    XcbEventReader(xcb_connection_t* connection, Logger logger, std::string purpose);
    void read();

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t wakeWindow_ = 0;  // an unmapped window of this connection that stop() sends a message to
    Logger logger_;
    std::string purpose_;
    EventHandler handler_;
    std::thread reader_;
};

}  // namespace orvan

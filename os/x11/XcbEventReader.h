#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "os/log/Log.h"

namespace orvan {

// A connection to an X server whose events are read on a thread of the connection. Other threads may make
// requests on the connection (and wait for replies) while the reader runs: events that such a wait reads
// off the socket are queued inside xcb, and the reader takes them from that queue too, so none sits unseen
// until some later event arrives.
//
// A reader made by connectShared joins the one connection of this process to that display that such readers
// share, and its one thread: every event goes to each started reader of the connection in turn, so each
// handler looks only at the events it asked for. Readers share a connection only where what each of them
// asks of the server leaves the others' alone: the same event masks on the windows they both watch, no
// keyboard grabs beyond passive grabs of keys only one of them holds, no extension that changes the
// connection's core events (XKB). Events the server sends before a reader starts are kept for it and come
// first once it does.
class XcbEventReader {
public:
    // Called on the reader thread for each event; the event is freed when it returns.
    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;

    // Connects to `display` (nullopt: $DISPLAY) on a connection of its own; nullptr when no X server answers.
    // `logger` and `purpose` name the connection in the line logged when the server goes away ("... for
    // <purpose> closed").
    static std::unique_ptr<XcbEventReader> connect(const std::optional<std::string>& display, Logger logger,
                                                   std::string purpose);

    // Joins this process's shared connection to `display` (nullopt: $DISPLAY), connecting when there is none
    // yet; nullptr when no X server answers. The connection closes with its last reader.
    static std::unique_ptr<XcbEventReader> connectShared(const std::optional<std::string>& display, Logger logger,
                                                         std::string purpose);

    // Stops the reader; the connection closes when no other reader shares it.
    ~XcbEventReader();

    XcbEventReader(const XcbEventReader&) = delete;
    XcbEventReader& operator=(const XcbEventReader&) = delete;

    xcb_connection_t* connection() const noexcept;
    xcb_window_t root() const noexcept;

    // Starts handing events to `handler` (once), starting the connection's thread when it is not running.
    // Events already queued inside xcb, or kept for this reader, are handled first.
    void start(EventHandler handler);

    // Waits for the reader to finish the event in hand and hands it no more; the connection's thread ends
    // when no started reader is left on it. Safe to call more than once.
    void stop();

    class Hub;

private:
    XcbEventReader(std::shared_ptr<Hub> hub, std::uint64_t id);

    std::shared_ptr<Hub> hub_;
    std::uint64_t id_;
};

}  // namespace orvan

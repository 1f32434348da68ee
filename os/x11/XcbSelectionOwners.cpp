/*
 * Tells a callback when a selection changes hands or loses its owner, using XFixes events. The two
 * free functions subscribe a window and recognise the events, so code with its own connection and
 * event loop can use them as well. The watch runs them on its own thread and connection: `start`
 * returns before the connection is made, and both callbacks come on that thread. Destroying the
 * watch wakes the thread through an eventfd and joins it before anything it uses is released.
 */
#include "os/x11/XcbSelectionOwners.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "os/x11/XcbAtoms.h"

namespace orvan {

std::optional<std::uint8_t> selectOwnerChanges(xcb_connection_t* c, xcb_window_t window, xcb_atom_t selection) {
    // Extension events are numbered from a base that the server assigns, so the base is returned
    // for `isOwnerChange` to compare with.
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (fixes == nullptr || !fixes->present) return std::nullopt;
    // XFixes requires a client to negotiate the version before its other requests, so this round
    // trip has to come before the subscription.
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr));
    if (!version) return std::nullopt;
    // Besides a new owner, the mask covers an owner whose window is destroyed or whose client
    // disconnects, since neither of these sets a new owner.
    xcb_xfixes_select_selection_input(c, window, selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    return fixes->first_event;
}

bool isOwnerChange(const xcb_generic_event_t& event, std::uint8_t firstEvent) {
    return (event.response_type & 0x7f) == firstEvent + XCB_XFIXES_SELECTION_NOTIFY;
}

// Everything except `stopping` and `wake` is set before the thread starts and then left to it, so
// these fields need no lock.
struct XcbSelectionOwnerWatch::State {
    std::optional<std::string> display;
    std::string selection;
    std::function<void()> changed;
    std::function<void()> unavailable;
    int wake = -1;  // eventfd: the watch is to stop
    std::atomic<bool> stopping{false};
    std::thread thread;
    xcb_connection_t* c = nullptr;  // the thread's

    // Runs after the thread has been joined, so neither the connection nor the eventfd is closed
    // under a running poll.
    ~State() {
        if (c != nullptr) xcb_disconnect(c);
        if (wake >= 0) ::close(wake);
    }

    std::optional<std::uint8_t> connect() {
        c = connectDisplay(display);
        if (c == nullptr) return std::nullopt;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::optional<std::uint8_t> first = selectOwnerChanges(c, window, internAtom(c, selection.c_str()));
        xcb_flush(c);
        // Requests sent without a reply report no failure of their own, so the connection is
        // checked once after the flush.
        if (!first || xcb_connection_has_error(c) != 0) return std::nullopt;
        return first;
    }

    void run() {
        pthread_setname_np(pthread_self(), "orvan-selection");
        const std::optional<std::uint8_t> first = connect();
        // The caller already holds a watch by now, so a failed connection can only be told through
        // this callback, which may be empty.
        if (!first) {
            if (unavailable) unavailable();
            return;
        }
        const int fd = xcb_get_file_descriptor(c);
        while (!stopping.load()) {
            bool owner = false;
            // The queue is emptied before the first poll, because events may have been buffered
            // while `connect` waited for its replies, and the socket would not signal those again.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                owner = owner || isOwnerChange(*event, *first);
                std::free(event);
            }
            if (xcb_connection_has_error(c) != 0) return;
            // Three owner changes read in one pass give one call, so the callback should look up
            // the current owner and not count changes.
            if (owner) changed();  // once for the changes read together
            pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(waits, 2, -1);
        }
    }
};

std::unique_ptr<XcbSelectionOwnerWatch> XcbSelectionOwnerWatch::start(std::optional<std::string> display,
                                                                      std::string selection,
                                                                      std::function<void()> changed,
                                                                      std::function<void()> unavailable) {
    auto state = std::make_unique<State>();
    state->display = std::move(display);
    state->selection = std::move(selection);
    state->changed = std::move(changed);
    state->unavailable = std::move(unavailable);
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the eventfd the thread could not be woken to stop, so no watch is started.
    if (state->wake < 0) return nullptr;
    // The thread keeps a plain pointer to the state. Moving the `unique_ptr` into the watch leaves
    // the object where it is, so the pointer stays valid until the join.
    state->thread = std::thread([s = state.get()] { s->run(); });
    return std::unique_ptr<XcbSelectionOwnerWatch>(new XcbSelectionOwnerWatch(std::move(state)));
}

XcbSelectionOwnerWatch::XcbSelectionOwnerWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

XcbSelectionOwnerWatch::~XcbSelectionOwnerWatch() {
    // The flag is set before the write, so a thread woken by it finds the flag set. The eventfd is
    // never read back and stays readable, so a stop that comes just before the poll is not missed.
    state_->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(state_->wake, &one, sizeof one);
    // Waits for a callback that is still running, so the watch must not be destroyed from inside
    // its own callback or while holding a lock that the callback needs.
    if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace orvan

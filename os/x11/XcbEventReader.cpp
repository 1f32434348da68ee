/*
 * Reads the events of an X connection on one thread and hands them to the readers that have
 * started. An XcbEventReader is a thin handle on a Hub, which owns the connection, the thread and
 * the list of readers. Readers from connectShared() for the same display share a Hub, and the last
 * to go closes the connection. The thread begins with the first start() and ends when no started
 * reader is left; while it runs, it keeps copies of events for readers yet to start. A message to
 * the Hub's own window gets it out of its wait.
 */
#include "os/x11/XcbEventReader.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/async/BlockingGuard.h"
#include "os/x11/XcbAtoms.h"

namespace orvan {

namespace {

// What a message to the hub's own window asks of its thread.
constexpr std::uint32_t kWakeToStop = 1;
// Without this, a reader that starts while the thread waits would get its kept events no sooner
// than the next event arrives.
constexpr std::uint32_t kWakeToHandKept = 2;

// Events kept for a reader that has not started yet; beyond this many the newest are dropped.
constexpr std::size_t kMaxKept = 4096;

struct FreeEvent {
    void operator()(xcb_generic_event_t* event) const noexcept { std::free(event); }
};
using EventCopy = std::unique_ptr<xcb_generic_event_t, FreeEvent>;

// xcb hands out every event as 32 bytes and the full sequence number; a generic event's further data follows.
EventCopy copyEvent(const xcb_generic_event_t& event) {
    std::size_t size = sizeof(xcb_generic_event_t);
    if ((event.response_type & 0x7f) == XCB_GE_GENERIC) {
        // The length counts units of 4 bytes: a length of 3 gives 36 + 12 = 48 bytes.
        size += 4u * static_cast<std::size_t>(reinterpret_cast<const xcb_ge_generic_event_t&>(event).length);
    }
    auto* copy = static_cast<xcb_generic_event_t*>(std::malloc(size));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, &event, size);
    return EventCopy(copy);
}

// Sharing goes by this text: no display and the value of $DISPLAY meet in one hub, while :0 and
// :0.0 count as two.
std::string displayKey(const std::optional<std::string>& display) {
    if (display) return *display;
    const char* fromEnvironment = std::getenv("DISPLAY");
    return fromEnvironment != nullptr ? fromEnvironment : "";
}

}  // namespace

// One connection and the thread that reads it for the readers on it.
class XcbEventReader::Hub {
public:
    Hub(xcb_connection_t* connection, std::optional<std::string> sharedKey)
        : connection_(connection), sharedKey_(std::move(sharedKey)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // A message sent to a window with no event mask goes to the client that made the window: this one.
        wakeWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_flush(connection_);
    }

    ~Hub() {
        // The thread uses the connection, so it has to end before the connection is closed.
        endThread();
        if (sharedKey_) {
            std::lock_guard lock(registryMutex());
            auto& hubs = registry();
            const auto it = hubs.find(*sharedKey_);
            // Another connectShared() may have put a new hub under the same key by now. That entry
            // is not expired and has to stay.
            if (it != hubs.end() && it->second.expired()) hubs.erase(it);
        }
        xcb_disconnect(connection_);
    }

    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // The shared hubs by display, for connectShared.
    static std::mutex& registryMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::map<std::string, std::weak_ptr<Hub>>& registry() {
        // Made on the heap and not destroyed at exit, so a hub that goes late still finds it. The
        // pointers are weak, so the registry itself keeps no connection open.
        static auto* hubs = new std::map<std::string, std::weak_ptr<Hub>>();
        return *hubs;
    }

    xcb_connection_t* connection() const noexcept { return connection_; }
    xcb_window_t root() const noexcept { return root_; }

    std::uint64_t add(Logger logger, std::string purpose) {
        std::lock_guard lock(mutex_);
        readers_.push_back(std::make_unique<Reader>(++lastId_, std::move(logger), std::move(purpose)));
        return lastId_;
    }

    // Takes effect once per reader: a second start, or one after stop(), is ignored.
    void start(std::uint64_t id, EventHandler handler) {
        std::lock_guard lifecycle(lifecycleMutex_);
        bool kept = false;
        {
            std::lock_guard lock(mutex_);
            Reader* reader = find(id);
            if (reader == nullptr || reader->started || reader->stopped) return;
            reader->handler = std::move(handler);
            reader->started = true;
            kept = !reader->kept.empty();
        }
        // A thread whose connection broke has finished but is still joinable, and assigning to a
        // joinable std::thread would terminate the process.
        if (thread_.joinable() && !running()) thread_.join();
        if (!thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                // Set before the thread exists, so that a stop() right after finds it running and
                // sends the message it needs to end; otherwise the join would wait without one.
                running_ = true;
            }
            thread_ = std::thread([this] { read(); });
        } else if (kept) {
            // A new thread hands out kept events as it begins, but one that is already waiting has
            // to be woken for it.
            wake(kWakeToHandKept);
        }
    }

    // Once this returns, the reader's handler is not running and is not called again, so what it
    // uses may go. A handler must not call it, as its thread already holds mutex_.
    void stop(std::uint64_t id) {
        std::lock_guard lifecycle(lifecycleMutex_);
        bool anyStarted = false;
        {
            // Taken while a handler runs: the event in hand is finished when this is.
            std::lock_guard lock(mutex_);
            if (Reader* reader = find(id)) {
                reader->started = false;
                reader->stopped = true;
                reader->handler = nullptr;
                reader->kept.clear();
            }
            anyStarted = std::any_of(readers_.begin(), readers_.end(), [](const auto& r) { return r->started; });
        }
        // mutex_ is released by now, because the thread needs it to act on the stop message.
        // lifecycleMutex_ is still held, so no start() can come in between.
        if (!anyStarted) endThreadLocked();
    }

    void remove(std::uint64_t id) {
        stop(id);
        std::lock_guard lock(mutex_);
        std::erase_if(readers_, [id](const auto& r) { return r->id == id; });
    }

private:
    // A reader moves one way: while added its events are kept, once started they go to the
    // handler, and once stopped they pass it by.
    struct Reader {
        Reader(std::uint64_t id, Logger logger, std::string purpose)
            : id(id), logger(std::move(logger)), purpose(std::move(purpose)) {}
        std::uint64_t id;
        Logger logger;
        std::string purpose;
        EventHandler handler;
        bool started = false;
        bool stopped = false;
        std::vector<EventCopy> kept;  // events from before it started
    };

    // Call with mutex_ held; the pointer is good only until it is released.
    Reader* find(std::uint64_t id) {
        for (auto& reader : readers_) {
            if (reader->id == id) return reader.get();
        }
        return nullptr;
    }

    bool running() {
        std::lock_guard lock(mutex_);
        return running_;
    }

    // Sends an event through the server back to this connection, which makes a waiting
    // xcb_wait_for_event return.
    void wake(std::uint32_t what) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = wakeWindow_;
        message.data.data32[0] = what;
        xcb_send_event(connection_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

    void endThread() {
        std::lock_guard lifecycle(lifecycleMutex_);
        endThreadLocked();
    }

    // With lifecycleMutex_ held.
    void endThreadLocked() {
        if (!thread_.joinable()) return;
        // A broken connection has ended the thread already.
        if (running() && xcb_connection_has_error(connection_) == 0) wake(kWakeToStop);
        thread_.join();
    }

    // With mutex_ held: hands started readers what was kept for them.
    void handKept() {
        for (auto& reader : readers_) {
            if (!reader->started || reader->kept.empty()) continue;
            auto kept = std::move(reader->kept);
            reader->kept.clear();
            for (const EventCopy& event : kept) {
                if (reader->handler) reader->handler(*event);
            }
        }
    }

    // Ends in two ways: on a stop message while no reader is started, or when xcb_wait_for_event
    // returns null because the connection broke.
    void read() {
        pthread_setname_np(pthread_self(), "orvan-x11");
        {
            std::lock_guard lock(mutex_);
            handKept();
        }
        // xcb_wait_for_event hands out what is queued inside xcb before it waits on the socket, and wakes when
        // another thread's wait for a reply reads an event.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const EventCopy owned(event);
            // The mask matters, since a sent event arrives with its top bit set: 161 & 0x7f = 33,
            // the client message type.
            const bool wakeUp = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                reinterpret_cast<xcb_client_message_event_t*>(event)->window == wakeWindow_;
            std::lock_guard lock(mutex_);
            if (wakeUp) {
                const std::uint32_t what = reinterpret_cast<xcb_client_message_event_t*>(event)->data.data32[0];
                if (what == kWakeToStop &&
                    std::none_of(readers_.begin(), readers_.end(), [](const auto& r) { return r->started; })) {
                    running_ = false;
                    return;
                }
                handKept();
                continue;
            }
            // A reader may have started while its wake message is still on the way. Its kept
            // events go first, so that it sees everything in order.
            handKept();
            for (auto& reader : readers_) {
                if (reader->started) {
                    // Started readers get every event on the connection and have to filter for
                    // themselves. The event is freed at the end of this turn, so a handler must
                    // copy what it wants to keep.
                    if (reader->handler) reader->handler(*event);
                } else if (!reader->stopped && reader->kept.size() < kMaxKept) {
                    if (EventCopy copy = copyEvent(*event)) reader->kept.push_back(std::move(copy));
                }
            }
        }
        std::lock_guard lock(mutex_);
        running_ = false;
        for (const auto& reader : readers_) {
            if (reader->started) reader->logger.error("the X server connection for %{public}s closed", reader->purpose);
        }
    }

    xcb_connection_t* connection_;
    std::optional<std::string> sharedKey_;
    xcb_window_t root_ = 0;
    xcb_window_t wakeWindow_ = 0;  // an unmapped window of this connection that wake() sends a message to

    // Where both locks are held, this one is taken first. read() itself takes only mutex_, so the
    // thread can finish while it is joined with this one held.
    std::mutex lifecycleMutex_;  // the thread's start and end
    std::thread thread_;

    std::mutex mutex_;  // the readers and running_; held while a handler runs
    std::vector<std::unique_ptr<Reader>> readers_;
    std::uint64_t lastId_ = 0;
    bool running_ = false;
};

std::unique_ptr<XcbEventReader> XcbEventReader::connect(const std::optional<std::string>& display, Logger logger,
                                                        std::string purpose) {
    assertBlockingAllowed("X display connection");
    xcb_connection_t* connection = connectDisplay(display);
    if (connection == nullptr) return nullptr;
    auto hub = std::make_shared<Hub>(connection, std::nullopt);
    const std::uint64_t id = hub->add(std::move(logger), std::move(purpose));
    return std::unique_ptr<XcbEventReader>(new XcbEventReader(std::move(hub), id));
}

std::unique_ptr<XcbEventReader> XcbEventReader::connectShared(const std::optional<std::string>& display, Logger logger,
                                                              std::string purpose) {
    assertBlockingAllowed("X display connection");
    const std::string key = displayKey(display);
    std::shared_ptr<Hub> hub;
    {
        // Held while connecting too, so that two callers cannot both open a connection for the
        // same display.
        std::lock_guard lock(Hub::registryMutex());
        auto& hubs = Hub::registry();
        // An entry whose last reader is just going gives null here, and a new hub then takes its
        // place.
        if (const auto it = hubs.find(key); it != hubs.end()) hub = it->second.lock();
        if (hub == nullptr) {
            xcb_connection_t* connection = connectDisplay(display);
            if (connection == nullptr) return nullptr;
            hub = std::make_shared<Hub>(connection, key);
            hubs[key] = hub;
        }
    }
    const std::uint64_t id = hub->add(std::move(logger), std::move(purpose));
    return std::unique_ptr<XcbEventReader>(new XcbEventReader(std::move(hub), id));
}

XcbEventReader::XcbEventReader(std::shared_ptr<Hub> hub, std::uint64_t id) : hub_(std::move(hub)), id_(id) {}

// Waits for a handler in progress, then lets go of the hub. When that was the last share, the
// connection closes and pointers from connection() end with it.
XcbEventReader::~XcbEventReader() { hub_->remove(id_); }

xcb_connection_t* XcbEventReader::connection() const noexcept { return hub_->connection(); }

xcb_window_t XcbEventReader::root() const noexcept { return hub_->root(); }

void XcbEventReader::start(EventHandler handler) { hub_->start(id_, std::move(handler)); }

void XcbEventReader::stop() { hub_->stop(id_); }

}  // namespace orvan

#include "os/x11/XcbClipboardReader.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "base/Text.h"
#include "os/pasteboard/Pasteboard.h"
#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbSelectionOwners.h"

namespace orvan {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kUTF8Name = "text/plain;charset=utf-8";

// Formats that are the selection protocol's own, not content.
bool protocolTarget(std::string_view name) {
    static constexpr std::string_view names[] = {"TARGETS", "MULTIPLE",         "TIMESTAMP",       "SAVE_TARGETS",
                                                 "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "_QT_SELECTION"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

struct XcbClipboardReader::State {
    // Another selection whose owner changes are reported (watchOwner).
    struct OwnerWatch {
        std::string selection;
        std::function<void()> changed;
        xcb_atom_t atom = XCB_ATOM_NONE;  // reader thread only: set once the server reports its changes
    };

    std::optional<std::string> display;
    std::int32_t ownProcess = 0;
    Limits limits;
    Handler handler;
    std::function<void()> unavailable;

    int wake = -1;            // eventfd: a barrier or a watch was asked for, or the reader is to stop
    std::mutex watchesMutex;  // guards `watches`; held while a watch is told of a change
    std::vector<std::shared_ptr<OwnerWatch>> watches;
    std::atomic<bool> watchesAdded{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> requested{0};
    std::uint64_t passed = 0;  // reader thread only
    std::thread thread;

    // Reader thread only.
    xcb_connection_t* c = nullptr;
    xcb_window_t requestor = 0;
    xcb_atom_t clipboard = XCB_ATOM_NONE, targets = XCB_ATOM_NONE, property = XCB_ATOM_NONE, incr = XCB_ATOM_NONE,
               utf8 = XCB_ATOM_NONE;
    std::uint8_t xfixesEvent = 0;
    bool hasResource = false;
    bool dirty = false;                   // an owner change not read yet
    std::set<xcb_atom_t> watchedChanges;  // other selections' owner changes not told yet
    std::unordered_map<xcb_atom_t, std::string> names;

    ~State() {
        if (c != nullptr) xcb_disconnect(c);
        if (wake >= 0) ::close(wake);
    }

    // A barrier is waiting, or the reader is to stop: the read in hand is abandoned.
    bool interrupted() const { return stopping.load() || requested.load() != passed; }

    bool connect() {
        c = connectDisplay(display);
        if (c == nullptr) return false;
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
        hasResource = res != nullptr && res->present;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        requestor = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, requestor, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        clipboard = internAtom(c, "CLIPBOARD");
        targets = internAtom(c, "TARGETS");
        property = internAtom(c, "_ORVAN_CLIPBOARD");
        incr = internAtom(c, "INCR");
        utf8 = internAtom(c, "UTF8_STRING");
        const std::optional<std::uint8_t> first = selectOwnerChanges(c, requestor, clipboard);
        if (!first) return false;
        xfixesEvent = *first;
        xcb_flush(c);
        return xcb_connection_has_error(c) == 0;
    }

    bool ownerChange(const xcb_generic_event_t& event) const { return isOwnerChange(event, xfixesEvent); }

    // Notes owner changes among events read while waiting for something else: the clipboard's are to be read,
    // other selections' to be told to their watches.
    void note(xcb_generic_event_t* event) {
        noteOther(*event, true);
        std::free(event);
    }

    void noteOther(const xcb_generic_event_t& event, bool clipboardToo) {
        if (!ownerChange(event)) return;
        const auto& change = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (change.selection == clipboard) {
            if (clipboardToo) dirty = true;
        } else {
            watchedChanges.insert(change.selection);
        }
    }

    // Asks the server for the owner changes of watches added since the last look.
    void listen() {
        std::vector<std::shared_ptr<OwnerWatch>> added;
        {
            std::lock_guard lock(watchesMutex);
            for (const auto& watch : watches) {
                if (watch->atom == XCB_ATOM_NONE) added.push_back(watch);
            }
        }
        for (const auto& watch : added) {
            const xcb_atom_t atom = internAtom(c, watch->selection.c_str());
            if (atom == XCB_ATOM_NONE || !selectOwnerChanges(c, requestor, atom)) continue;
            std::lock_guard lock(watchesMutex);
            watch->atom = atom;
        }
        xcb_flush(c);
    }

    // Tells each watch once of the changes of its selection noted so far.
    void tellWatches() {
        if (watchedChanges.empty()) return;
        std::lock_guard lock(watchesMutex);
        for (const auto& watch : watches) {
            if (watch->atom != XCB_ATOM_NONE && watchedChanges.count(watch->atom) != 0) watch->changed();
        }
        watchedChanges.clear();
    }

    std::string nameOf(xcb_atom_t atom) {
        if (auto it = names.find(atom); it != names.end()) return it->second;
        XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
        std::string name;
        if (reply) name.assign(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        names.emplace(atom, name);
        return name;
    }

    std::optional<xcb_window_t> owner() {
        XcbReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
        if (!reply || reply->owner == XCB_NONE) return std::nullopt;
        return reply->owner;
    }

    std::optional<std::int32_t> processOf(xcb_window_t window) {
        if (!hasResource) return std::nullopt;
        return processOfWindow(c, window);
    }

    // Waits until an event matches, the deadline passes or the read is interrupted; the matching event is
    // answered (to be freed by the caller), others are noted.
    template <class Match>
    xcb_generic_event_t* await(SteadyClock::time_point deadline, Match match) {
        const int fd = xcb_get_file_descriptor(c);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if (match(*event)) return event;
                note(event);
            }
            if (xcb_connection_has_error(c) != 0 || interrupted()) return nullptr;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            if (left.count() <= 0) return nullptr;
            pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(waits, 2, static_cast<int>(left.count()) + 1);
        }
    }

    // Reads the property as it stands, deleting it; appends to `out`, at most `limit` bytes in all. False when
    // it cannot be read.
    bool takeProperty(Bytes& out, std::size_t limit, xcb_atom_t& type, bool& more) {
        std::uint32_t offset = 0;  // in 32-bit units
        for (;;) {
            const std::size_t room = limit > out.size() ? limit - out.size() : 0;
            const auto longs = static_cast<std::uint32_t>(std::min<std::size_t>((room + 3) / 4 + 1, 1u << 20));
            XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, offset, longs), nullptr));
            if (!reply) return false;
            type = reply->type;
            if (type == incr) {
                more = false;
                return true;
            }
            const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));  // bytes
            const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
            const std::size_t take = std::min(length, room);
            out.insert(out.end(), bytes, bytes + take);
            more = reply->bytes_after > 0;
            if (!more || out.size() >= limit) break;
            offset += static_cast<std::uint32_t>(length / 4);
        }
        xcb_delete_property(c, requestor, property);
        xcb_flush(c);
        return true;
    }

    enum class Outcome { read, tooLarge, failed };

    // Reads one format of the clipboard's owner within the deadline: whole, or in pieces (INCR).
    Outcome convert(xcb_atom_t target, SteadyClock::time_point deadline, Bytes& out, xcb_atom_t* type = nullptr) {
        out.clear();
        xcb_delete_property(c, requestor, property);
        xcb_convert_selection(c, requestor, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        xcb_generic_event_t* notify = await(deadline, [&](const xcb_generic_event_t& event) {
            if ((event.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            return n.requestor == requestor && n.selection == clipboard && n.target == target;
        });
        if (notify == nullptr) return Outcome::failed;
        const bool refused = reinterpret_cast<xcb_selection_notify_event_t*>(notify)->property == XCB_NONE;
        std::free(notify);
        if (refused) return Outcome::failed;

        const std::size_t limit = limits.bytes + 1;
        xcb_atom_t got = XCB_ATOM_NONE;
        bool more = false;
        if (!takeProperty(out, limit, got, more)) return Outcome::failed;
        if (got != incr) {
            if (type != nullptr) *type = got;
            return out.size() >= limit ? Outcome::tooLarge : Outcome::read;
        }
        // In pieces: deleting the property asks for each next one; an empty piece ends the transfer.
        xcb_delete_property(c, requestor, property);
        xcb_flush(c);
        for (;;) {
            xcb_generic_event_t* piece = await(deadline, [&](const xcb_generic_event_t& event) {
                if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                return p.window == requestor && p.atom == property && p.state == XCB_PROPERTY_NEW_VALUE;
            });
            if (piece == nullptr) return Outcome::failed;
            std::free(piece);
            const std::size_t before = out.size();
            if (!takeProperty(out, limit, got, more)) return Outcome::failed;
            if (type != nullptr) *type = got;
            if (out.size() >= limit) return Outcome::tooLarge;
            if (out.size() == before && !more) return Outcome::read;
        }
    }

    // The formats to read among those offered: the best text, the picture, the file list, and every mark of a
    // secret or unrecorded copy (the marks clipboard tools agree on and the password managers' hint).
    static std::vector<std::size_t> wanted(const std::vector<std::string>& names) {
        std::vector<std::size_t> picks;
        auto first = [&](auto match) -> std::optional<std::size_t> {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (match(names[i])) return i;
            }
            return std::nullopt;
        };
        auto named = [&](std::string_view name) { return first([&](const std::string& n) { return n == name; }); };
        std::optional<std::size_t> text = named(kUTF8Name);
        if (!text) text = named("text/plain");
        if (!text) text = named("STRING");
        if (text) picks.push_back(*text);
        // Raster pictures only: a vector one may name files to load.
        std::optional<std::size_t> image;
        for (std::string_view type : Pasteboard::rasterImageTypes) {
            if (!image) image = named(type);
        }
        if (image) picks.push_back(*image);
        if (auto uris = named("text/uri-list")) picks.push_back(*uris);
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (Pasteboard::isMarkerType(names[i])) picks.push_back(i);
        }
        return picks;
    }

    // Reads the clipboard as it is now; none when the read was interrupted (a barrier or the stop).
    std::optional<ClipboardReading> read() {
        dirty = false;
        ClipboardReading reading;
        reading.barrier = passed;
        const auto window = owner();
        if (!window) return reading;
        reading.ownerProcess = processOf(*window);
        reading.own = reading.ownerProcess == ownProcess;
        const auto deadline = SteadyClock::now() + limits.time;
        Bytes list;
        xcb_atom_t listType = XCB_ATOM_NONE;
        const Outcome listed = convert(targets, deadline, list, &listType);
        if (interrupted()) return std::nullopt;
        if (listed != Outcome::read || listType != XCB_ATOM_ATOM) return reading;

        std::vector<xcb_atom_t> atoms;
        std::vector<std::string> names;
        const std::size_t count = std::min(list.size() / 4, kMaxTypes);
        for (std::size_t i = 0; i < count; ++i) {
            xcb_atom_t atom = 0;
            std::memcpy(&atom, list.data() + i * 4, 4);
            std::string name = atom == utf8 ? std::string(kUTF8Name) : nameOf(atom);
            if (name.empty() || protocolTarget(name)) continue;
            if (std::find(names.begin(), names.end(), name) != names.end()) continue;
            atoms.push_back(atom);
            names.push_back(std::move(name));
        }
        reading.types = names;
        for (const std::size_t index : wanted(names)) {
            const auto formatDeadline = SteadyClock::now() + limits.time;
            Bytes bytes;
            const Outcome outcome = convert(atoms[index], formatDeadline, bytes);
            if (interrupted()) return std::nullopt;
            const std::string& name = names[index];
            if (Pasteboard::isMarkerType(name) && outcome != Outcome::read) {
                // A mark counts by being offered: one that cannot be read (or is too large to be one) is kept
                // with no data, and a password manager's hint that does not answer as the secret it may be.
                reading.data[name] =
                    name == Pasteboard::passwordHintType ? Bytes{'s', 'e', 'c', 'r', 'e', 't'} : Bytes{};
                continue;
            }
            if (outcome == Outcome::failed) continue;
            if (outcome == Outcome::tooLarge) reading.tooLarge.push_back(name);
            if (name == "STRING" && outcome == Outcome::read) {
                // Latin-1 text, kept as the UTF-8 text it is.
                const std::string text =
                    latin1ToUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                reading.data[std::string(kUTF8Name)] = Bytes(text.begin(), text.end());
                continue;
            }
            if ((name == kUTF8Name || name == "text/plain") && outcome == Outcome::read) {
                const std::string text =
                    text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                bytes.assign(text.begin(), text.end());
            }
            reading.data[name] = std::move(bytes);
        }
        return reading;
    }

    // Owner changes up to now are this process's own (or older): drop them, and read again only when another
    // process has taken the clipboard since.
    void passBarrier() {
        const std::uint64_t serial = requested.load();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
            noteOther(*event, false);  // the clipboard's are this process's own; other selections' still count
            std::free(event);
        }
        passed = serial;
        const auto window = owner();
        dirty = window.has_value() && processOf(*window) != ownProcess;
    }

    // Takes the wake-ups seen so far; what they asked for is in `requested` and `stopping`.
    void drainWake() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wake, &count, sizeof count);
    }

    void run() {
        pthread_setname_np(pthread_self(), "orvan-clipboard");
        if (!connect()) {
            if (unavailable) unavailable();
            return;
        }
        dirty = true;  // the clipboard as it is when the reader starts
        const int fd = xcb_get_file_descriptor(c);
        while (!stopping.load()) {
            drainWake();
            if (watchesAdded.exchange(false)) listen();
            if (requested.load() != passed) passBarrier();
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) note(event);
            if (xcb_connection_has_error(c) != 0) return;
            tellWatches();
            if (requested.load() != passed) continue;
            if (dirty) {
                if (auto reading = read()) handler(std::move(*reading));
                continue;
            }
            pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(waits, 2, -1);
        }
    }

    void signal() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
    }
};

std::unique_ptr<XcbClipboardReader> XcbClipboardReader::start(std::optional<std::string> display,
                                                              std::int32_t ownProcess, Handler handler,
                                                              std::function<void()> unavailable, Limits limits) {
    auto state = std::make_shared<State>();
    state->display = std::move(display);
    state->ownProcess = ownProcess;
    state->handler = std::move(handler);
    state->unavailable = std::move(unavailable);
    state->limits = limits;
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0) return nullptr;
    state->thread = std::thread([s = state.get()] { s->run(); });
    return std::unique_ptr<XcbClipboardReader>(new XcbClipboardReader(std::move(state)));
}

XcbClipboardReader::XcbClipboardReader(std::shared_ptr<State> state) : state_(std::move(state)) {}

XcbClipboardReader::~XcbClipboardReader() {
    state_->stopping = true;
    state_->signal();
    if (state_->thread.joinable()) state_->thread.join();
}

std::shared_ptr<void> XcbClipboardReader::watchOwner(std::string selection, std::function<void()> changed) {
    return ownerWatcher()(std::move(selection), std::move(changed));
}

XcbClipboardReader::OwnerWatcher XcbClipboardReader::ownerWatcher() const {
    return [weak = std::weak_ptr<State>(state_)](std::string selection,
                                                 std::function<void()> changed) -> std::shared_ptr<void> {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->stopping.load()) return nullptr;
        auto watch = std::make_shared<State::OwnerWatch>();
        watch->selection = std::move(selection);
        watch->changed = std::move(changed);
        {
            std::lock_guard lock(state->watchesMutex);
            state->watches.push_back(watch);
        }
        state->watchesAdded = true;
        state->signal();
        // Dropping the handle takes the watch out; once that returns it is not called again.
        return std::shared_ptr<void>(watch.get(), [state, watch](void*) {
            std::lock_guard lock(state->watchesMutex);
            std::erase(state->watches, watch);
        });
    };
}

void XcbClipboardReader::barrier(std::uint64_t serial) {
    state_->requested = serial;
    state_->signal();
}

}  // namespace orvan

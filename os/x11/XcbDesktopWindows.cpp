/*
 * Lists the windows of an X11 desktop front to back, takes their pictures and icons, and asks for
 * one to be activated or brought back. The calls share one State, filled by connect(), with the
 * connection, the atoms and the event reader. Queries go out as xcb cookies that are redeemed
 * later, and a missing reply is taken as an absent value, since a window may close at any moment.
 * Changes to the root window's properties come the other way: the reader's thread calls
 * State::handle(), which tells the handler set by watch().
 */
#include "os/x11/XcbDesktopWindows.h"

#include <xcb/composite.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "base/Text.h"
#include "os/desktopentry/ApplicationNames.h"
#include "os/log/Log.h"
#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbEventReader.h"

namespace orvan {

namespace {

XcbReply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

// The view points into the reply's own memory and must not outlive it. A property that is not set
// has type NONE, and one of another type than asked for arrives without bytes, so both read as
// empty.
std::string_view bytesOf(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->type == XCB_ATOM_NONE) return {};
    return {static_cast<const char*>(xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply))),
            static_cast<std::size_t>(xcb_get_property_value_length(const_cast<xcb_get_property_reply_t*>(reply)))};
}

std::vector<std::uint32_t> cardinalsOf(const xcb_get_property_reply_t* reply) {
    const std::string_view bytes = bytesOf(reply);
    if (reply == nullptr || reply->format != 32) return {};
    std::vector<std::uint32_t> values(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

std::optional<std::uint32_t> cardinalOf(const xcb_get_property_reply_t* reply) {
    const auto values = cardinalsOf(reply);
    if (values.empty()) return std::nullopt;
    return values.front();
}

// Title bytes read from a property are cut to a bound; what was cut may end mid-character.
std::string boundedTitle(std::string text) {
    // Repairing comes before cutting, because a bad byte grows to the three bytes of U+FFFD and
    // could push a text already cut past the bound.
    return text::utf8Prefix(text::sanitizeUTF8(text), DesktopWindow::kMaxTitleBytes);
}

// Property lengths are asked for in units of 4 bytes, and the extra one makes up for rounding
// down: a bound of 10 would give 10 / 4 + 1 = 3 units, 12 bytes.
constexpr std::uint32_t kTitleLongs = DesktopWindow::kMaxTitleBytes / 4 + 1;

}  // namespace

// What the calls share with the reader's thread. Apart from the handler, it is filled in by
// connect() before events are let in and then left alone until the destructor, so handlerMutex
// guards the handler alone.
struct XcbDesktopWindows::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int screen = 0;
    struct Atoms {
        xcb_atom_t clientListStacking, clientList, activeWindow, wmPid, wmName, utf8String, windowType, typeNormal,
            typeDialog, wmState, stateHidden, stateSkipTaskbar, wmDesktop, currentDesktop, supportingCheck, compositing,
            wmIcon;
    } atoms{};
    bool hasResource = false;
    bool hasComposite = false;

    std::mutex handlerMutex;
    ChangeHandler handler;
    // Last, so that its reader has ended before the members it uses go.
    std::unique_ptr<XcbEventReader> x11;

    xcb_get_property_cookie_t get(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, std::uint32_t longs) {
        return xcb_get_property(connection, 0, window, name, type, 0, longs);
    }

    void handle(const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        // The connection is shared, so property changes of windows that other readers follow can
        // arrive here too.
        if (notify.window != root) return;
        std::optional<Change> change;
        if (notify.atom == atoms.activeWindow) change = Change::activeWindow;
        if (notify.atom == atoms.clientList || notify.atom == atoms.clientListStacking) change = Change::clientList;
        if (!change) return;
        ChangeHandler current;
        {
            // Copied under the lock and run after it, so that a handler can call watch() without
            // waiting for a lock its own thread holds.
            std::lock_guard lock(handlerMutex);
            current = handler;
        }
        if (current) current(*change);
    }

    // The window's top-level ancestor below the root: the window manager's frame around it.
    std::optional<xcb_window_t> frameOf(xcb_window_t window) {
        // Each step is a round trip. With window 7 in frame 5 below the root, the first pass moves
        // from 7 to 5 and the second, finding the root as parent, gives 5; a window without a
        // frame gives itself. The bound ends the walk even if the tree keeps changing.
        for (int depth = 0; depth < 64; ++depth) {
            XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree) return std::nullopt;
            if (tree->parent == root || tree->parent == XCB_NONE) return window;
            window = tree->parent;
        }
        return std::nullopt;
    }
};

// start() has to come last: from then on handle() may run on another thread, and it reads the
// atoms and the root set here. Changes that arrive between selecting the events and starting are
// held until then.
std::unique_ptr<XcbDesktopWindows> XcbDesktopWindows::connect(const std::optional<std::string>& display) {
    auto x11 = XcbEventReader::connectShared(display, log::category("x11"), "the desktop's windows");
    if (x11 == nullptr) return nullptr;
    auto state = std::make_shared<State>();
    xcb_connection_t* c = x11->connection();
    state->connection = c;
    state->root = x11->root();
    auto& a = state->atoms;
    a.clientListStacking = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    a.clientList = internAtom(c, "_NET_CLIENT_LIST");
    a.activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
    a.wmPid = internAtom(c, "_NET_WM_PID");
    a.wmName = internAtom(c, "_NET_WM_NAME");
    a.utf8String = internAtom(c, "UTF8_STRING");
    a.windowType = internAtom(c, "_NET_WM_WINDOW_TYPE");
    a.typeNormal = internAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    a.typeDialog = internAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
    a.wmState = internAtom(c, "_NET_WM_STATE");
    a.stateHidden = internAtom(c, "_NET_WM_STATE_HIDDEN");
    a.stateSkipTaskbar = internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    a.wmDesktop = internAtom(c, "_NET_WM_DESKTOP");
    a.currentDesktop = internAtom(c, "_NET_CURRENT_DESKTOP");
    a.supportingCheck = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    a.compositing = internAtom(c, "_NET_WM_CM_S0");  // the default screen's
    a.wmIcon = internAtom(c, "_NET_WM_ICON");
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    state->hasResource = res != nullptr && res->present;
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (composite != nullptr && composite->present) {
        XcbReply<xcb_composite_query_version_reply_t> version(
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr));
        state->hasComposite = version != nullptr;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, state->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    state->x11 = std::move(x11);
    // The lambda takes a plain pointer, because a shared one would let State own a reader whose
    // handler owns State, and neither would ever go. The destructor ends the reader before State
    // goes.
    state->x11->start([raw = state.get()](const xcb_generic_event_t& event) { raw->handle(event); });
    return std::unique_ptr<XcbDesktopWindows>(new XcbDesktopWindows(std::move(state)));
}

XcbDesktopWindows::XcbDesktopWindows(std::shared_ptr<State> state) : state_(std::move(state)) {}

XcbDesktopWindows::~XcbDesktopWindows() { state_->x11.reset(); }

// Works in up to four batches: the root's properties, the windows' properties, then older titles
// and process ids for windows still without them. Within a batch every request is sent before the
// first reply is awaited, which spares a round trip per window.
DesktopState XcbDesktopWindows::read() {
    State& s = *state_;
    xcb_connection_t* c = s.connection;
    const auto& a = s.atoms;
    // Room for 65536 ids: the list runs bottom to top, so a tight limit here would cut off the
    // frontmost windows instead of those at the back.
    auto stackingCookie = s.get(s.root, a.clientListStacking, XCB_ATOM_WINDOW, 1u << 16);
    auto activeCookie = s.get(s.root, a.activeWindow, XCB_ATOM_WINDOW, 1);
    auto desktopCookie = s.get(s.root, a.currentDesktop, XCB_ATOM_CARDINAL, 1);
    auto checkCookie = s.get(s.root, a.supportingCheck, XCB_ATOM_WINDOW, 1);
    auto ownerCookie = xcb_get_selection_owner(c, a.compositing);

    DesktopState state;
    auto stacking = cardinalsOf(propertyReply(c, stackingCookie).get());
    if (const auto active = cardinalOf(propertyReply(c, activeCookie).get()); active && *active != 0) {
        state.activeWindow = active;
    }
    state.currentDesktop = cardinalOf(propertyReply(c, desktopCookie).get());
    state.managed = cardinalOf(propertyReply(c, checkCookie).get()).value_or(0) != 0;
    XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c, ownerCookie, nullptr));
    state.compositing = owner != nullptr && owner->owner != XCB_NONE;

    // The property lists bottom to top; the frontmost kMaxWindows are kept, front first.
    std::reverse(stacking.begin(), stacking.end());
    // After the reversal the end is the back: with a limit of 2, the property 11, 12, 13 becomes
    // 13, 12.
    if (stacking.size() > DesktopState::kMaxWindows) stacking.resize(DesktopState::kMaxWindows);

    // One window's requests, at the same index as the window in stacking. The first six members
    // share a type, so putting them or their initialisers in another order would still compile and
    // mix up the properties.
    struct Cookies {
        xcb_get_property_cookie_t pid, netName, wmClass, type, wmState, desktop;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(stacking.size());
    for (const std::uint32_t window : stacking) {
        cookies.push_back(
            {s.get(window, a.wmPid, XCB_ATOM_CARDINAL, 1), s.get(window, a.wmName, a.utf8String, kTitleLongs),
             s.get(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 128), s.get(window, a.windowType, XCB_ATOM_ATOM, 32),
             s.get(window, a.wmState, XCB_ATOM_ATOM, 32), s.get(window, a.wmDesktop, XCB_ATOM_CARDINAL, 1),
             xcb_get_geometry(c, window), xcb_translate_coordinates(c, window, s.root, 0, 0)});
    }
    for (std::size_t i = 0; i < stacking.size(); ++i) {
        const Cookies& k = cookies[i];
        // Every reply is taken before a vanished window is skipped, as one that nobody collects
        // would stay queued in xcb.
        auto pid = propertyReply(c, k.pid);
        auto netName = propertyReply(c, k.netName);
        auto wmClass = propertyReply(c, k.wmClass);
        auto type = propertyReply(c, k.type);
        auto wmState = propertyReply(c, k.wmState);
        auto desktop = propertyReply(c, k.desktop);
        XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, k.origin, nullptr));
        if (!geometry || !origin) continue;  // gone while it was read

        DesktopWindow window;
        window.id = stacking[i];
        // 0 and values beyond the signed range are no process ids: 4294967295 would turn into -1.
        // Such a window counts as naming none, and the X server is asked further down.
        if (const auto value = cardinalOf(pid.get()); value && *value != 0 && *value <= 0x7FFFFFFFu) {
            window.pid = static_cast<std::int32_t>(*value);
        }
        if (const std::string_view text = bytesOf(netName.get()); !text.empty()) {
            window.title = boundedTitle(std::string(text));
        }
        // WM_CLASS: the instance name, then the class name, each ending in a NUL.
        const std::string_view classBytes = bytesOf(wmClass.get());
        // For term, NUL, Term, NUL the split is at 4: the instance is term, and the rest is cut at
        // its own NUL to Term. Without a NUL the whole text is the instance name.
        const auto split = classBytes.find('\0');
        window.instanceName = text::sanitizeUTF8(classBytes.substr(0, split));
        if (split != std::string_view::npos) {
            std::string_view rest = classBytes.substr(split + 1);
            if (const auto end = rest.find('\0'); end != std::string_view::npos) rest = rest.substr(0, end);
            window.className = text::sanitizeUTF8(rest);
        }
        ApplicationNames::Known known = ApplicationNames::known(window.className, window.instanceName);
        window.appName = std::move(known.name);
        window.iconName = std::move(known.icon);
        // The first type this desktop knows decides; a window without one is a normal window.
        const auto types = cardinalsOf(type.get());
        if (!types.empty()) {
            // A list without a type known here ends as other, while one of unknown, dialog, normal
            // ends as dialog.
            window.type = DesktopWindow::Type::other;
            for (const auto t : types) {
                if (t == a.typeNormal || t == a.typeDialog) {
                    window.type = t == a.typeNormal ? DesktopWindow::Type::normal : DesktopWindow::Type::dialog;
                    break;
                }
            }
        }
        for (const auto atom : cardinalsOf(wmState.get())) {
            if (atom == a.stateHidden) window.hidden = true;
            if (atom == a.stateSkipTaskbar) window.skipTaskbar = true;
        }
        window.desktop = cardinalOf(desktop.get());
        // The geometry's position is relative to the parent, which may be the window manager's
        // frame, so the corner is translated to the root instead. The size is the window's own,
        // without that frame.
        window.frame = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        state.windows.push_back(std::move(window));
    }

    // Windows without an EWMH title: the ICCCM one (Latin-1 text, or the client's own encoding).
    std::vector<std::pair<std::size_t, xcb_get_property_cookie_t>> names;
    for (std::size_t i = 0; i < state.windows.size(); ++i) {
        if (!state.windows[i].title.empty()) continue;
        names.emplace_back(i, s.get(state.windows[i].id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleLongs));
    }
    for (const auto& [i, cookie] : names) {
        auto name = propertyReply(c, cookie);
        // Latin-1 has to be converted before the bytes are checked as UTF-8: E9 becomes C3 A9,
        // where unconverted it would be replaced as invalid. A missing reply leaves the title
        // empty.
        if (name && name->type == XCB_ATOM_STRING) {
            state.windows[i].title = boundedTitle(latin1ToUTF8(bytesOf(name.get())));
        } else {
            state.windows[i].title = boundedTitle(std::string(bytesOf(name.get())));
        }
    }

    // Windows that name no process: ask the X server which process their client is.
    if (s.hasResource) {
        std::vector<std::pair<std::size_t, xcb_res_query_client_ids_cookie_t>> asks;
        for (std::size_t i = 0; i < state.windows.size(); ++i) {
            if (state.windows[i].pid) continue;
            xcb_res_client_id_spec_t spec{state.windows[i].id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            asks.emplace_back(i, xcb_res_query_client_ids(c, 1, &spec));
        }
        for (const auto& [i, cookie] : asks) {
            XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, nullptr));
            if (const auto pid = processInReply(reply.get())) state.windows[i].pid = pid;
        }
    }
    return state;
}

std::optional<std::uint32_t> XcbDesktopWindows::activeWindow() {
    State& s = *state_;
    const auto value =
        cardinalOf(propertyReply(s.connection, s.get(s.root, s.atoms.activeWindow, XCB_ATOM_WINDOW, 1)).get());
    if (!value || *value == 0) return std::nullopt;
    return value;
}

// Asks the window manager, which decides whether and when to follow; the outcome shows in
// activeWindow() or through watch(). Without a time the request carries CurrentTime.
void XcbDesktopWindows::requestActive(std::uint32_t window, std::optional<std::uint32_t> time) {
    State& s = *state_;
    // From a pager or switcher acting for the person (source 2).
    sendActiveWindowRequest(s.connection, s.root, s.atoms.activeWindow, window, time.value_or(XCB_CURRENT_TIME), 2);
}

void XcbDesktopWindows::restore(std::uint32_t window) {
    xcb_map_window(state_->connection, window);
    xcb_flush(state_->connection);
}

// Works on the frame, the child of the root, since that is what a compositing manager redirects
// and keeps off screen. Whatever fails on the way gives nullopt, not a partial picture.
std::optional<WindowPicture> XcbDesktopWindows::picture(std::uint32_t window, int maxWidth, int maxHeight) {
    State& s = *state_;
    xcb_connection_t* c = s.connection;
    if (!s.hasComposite || maxWidth < 1 || maxHeight < 1) return std::nullopt;
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, s.atoms.compositing), nullptr));
    if (!owner || owner->owner == XCB_NONE) return std::nullopt;
    const auto frame = s.frameOf(window);
    if (!frame) return std::nullopt;
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *frame), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, *frame), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) return std::nullopt;

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The checked form brings an error back here, not as an event to the reader's thread. After an
    // error the id names no pixmap, so there is nothing to free.
    if (XcbReply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, *frame, pixmap)));
        error) {
        return std::nullopt;
    }
    const auto [width, height] = fittedPictureSize(geometry->width, geometry->height, maxWidth, maxHeight);
    // Only the rows the scaled picture samples are fetched, one request each, all in flight at once: the
    // memory stays that of the picture, however large the window.
    std::vector<xcb_get_image_cookie_t> rows;
    rows.reserve(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The nearest row, rounded down, which stays inside the frame: with 1000 rows scaled to
        // 105, row 104 comes from 104 * 1000 / 105 = 990.
        const auto sourceY = static_cast<std::int16_t>(static_cast<std::int64_t>(y) * geometry->height / height);
        rows.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, sourceY, geometry->width, 1, ~0u));
    }
    WindowPicture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    bool complete = true;
    // Below depth 32 the top byte of a pixel carries no alpha, so it is made opaque: 0x00CC2200
    // becomes 0xFFCC2200.
    const bool hasAlpha = geometry->depth == 32;
    for (int y = 0; y < height; ++y) {
        XcbReply<xcb_get_image_reply_t> row(xcb_get_image_reply(c, rows[static_cast<std::size_t>(y)], nullptr));
        // Four bytes a pixel are expected: a row 400 wide needs 1600, while a window with 16 bits
        // a pixel delivers 800 and gives no picture.
        const std::size_t needed = static_cast<std::size_t>(geometry->width) * 4;
        if (!row || static_cast<std::size_t>(xcb_get_image_data_length(row.get())) < needed) {
            // Goes on to the next row, so that the remaining replies are collected and the pixmap
            // is freed before giving up.
            complete = false;
            continue;
        }
        const std::uint8_t* data = xcb_get_image_data(row.get());
        for (int x = 0; x < width; ++x) {
            const auto sourceX = static_cast<std::size_t>(static_cast<std::int64_t>(x) * geometry->width / width);
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, data + sourceX * 4, 4);
            if (!hasAlpha) pixel |= 0xFF000000u;
            picture.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
        }
    }
    // The pixmap lives in the server and would hold memory there even after the window has closed.
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    if (!complete) return std::nullopt;
    return picture;
}

// The property is a run of entries, each a width, a height and the pixels. Offered 16, 128 and 64,
// a size of 48 picks 64, and 512 picks 128, the largest. A closed window gives an empty list and
// no icon.
std::optional<WindowPicture> XcbDesktopWindows::icon(std::uint32_t window, int size) {
    State& s = *state_;
    // Enough for the sizes windows offer (16 up to 256 pixels square, and one of 512); a longer value is read
    // only as far as this.
    constexpr std::uint32_t kIconLongs = 512 * 512 + 256 * 256 + 128 * 128 + 96 * 96 + 64 * 64 + 48 * 48 + 32 * 32 +
                                         24 * 24 + 16 * 16 + 2 * 9;
    auto reply = propertyReply(s.connection, s.get(window, s.atoms.wmIcon, XCB_ATOM_CARDINAL, kIconLongs));
    return windowIcon(cardinalsOf(reply.get()), size);
}

// Replaces the previous handler, and an empty one ends the reports. The handler runs on the
// reader's thread with the hub's lock held, so it should be short and must not destroy this
// object.
void XcbDesktopWindows::watch(ChangeHandler handler) {
    std::lock_guard lock(state_->handlerMutex);
    state_->handler = std::move(handler);
}

}  // namespace orvan

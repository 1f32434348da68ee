#include "windows/scene/FrontAppX11Source.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/Text.h"
#include "os/desktopentry/ApplicationNames.h"
#include "os/log/Log.h"
#include "os/x11/XcbAtoms.h"
#include "os/x11/XcbEventReader.h"

namespace orvan {

namespace {

// A property's bytes; empty when the window has none (or is gone).
std::string property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (reply == nullptr) return {};
    std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return bytes;
}

std::optional<std::uint32_t> cardinal(const std::string& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

}  // namespace

struct FrontAppX11Source::State {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    Post post;
    std::mutex mutex;
    Handler handler;                // guarded by mutex; called on the main thread
    WindowsHandler windowsHandler;  // the same
    // Last, so that its reader has ended before the members it uses go.
    std::unique_ptr<XcbEventReader> x11;

    // The application of the active window; nullopt when no window is active or it names no process.
    std::optional<RunningApplication> activeApplication() {
        const auto window = cardinal(property(connection, root, activeWindow, XCB_ATOM_WINDOW));
        if (!window || *window == 0) return std::nullopt;
        // _NET_WM_PID, else the process of the window's X client (Tk and other older toolkits set no pid).
        std::optional<std::uint32_t> pid = cardinal(property(connection, *window, wmPid, XCB_ATOM_CARDINAL));
        if (!pid || *pid == 0 || *pid > 0x7FFFFFFFu) {
            pid.reset();
            if (const auto client = processOfWindow(connection, *window)) pid = static_cast<std::uint32_t>(*client);
        }
        if (!pid || *pid == 0) return std::nullopt;
        // WM_CLASS holds the instance name and the class name, each ending in a NUL.
        const std::string wmClass = property(connection, *window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const auto split = wmClass.find('\0');
        const std::string instance = wmClass.substr(0, split);
        std::string className = split == std::string::npos ? std::string() : wmClass.substr(split + 1);
        if (const auto end = className.find('\0'); end != std::string::npos) className.resize(end);
        ApplicationNames::Known known =
            ApplicationNames::known(text::sanitizeUTF8(className), text::sanitizeUTF8(instance));
        return RunningApplication{static_cast<std::int64_t>(*pid), std::move(known.name), *window, known.terminal};
    }

    void report(const std::weak_ptr<State>& self, std::optional<RunningApplication> app) {
        post([self, app = std::move(app)] {
            auto state = self.lock();
            if (!state) return;
            Handler handler;
            {
                std::lock_guard lock(state->mutex);
                handler = state->handler;
            }
            if (handler) handler(app);
        });
    }

    // The windows the window manager manages (_NET_CLIENT_LIST), at most 1024 of them.
    std::vector<std::uint32_t> clientWindows() {
        const std::string bytes = property(connection, root, clientList, XCB_ATOM_WINDOW);
        std::vector<std::uint32_t> windows(bytes.size() / 4);
        if (!windows.empty()) std::memcpy(windows.data(), bytes.data(), windows.size() * 4);
        return windows;
    }

    bool watchingWindows() {
        std::lock_guard lock(mutex);
        return static_cast<bool>(windowsHandler);
    }

    void reportWindows(const std::weak_ptr<State>& self, std::vector<std::uint32_t> windows) {
        post([self, windows = std::move(windows)]() mutable {
            auto state = self.lock();
            if (!state) return;
            WindowsHandler handler;
            {
                std::lock_guard lock(state->mutex);
                handler = state->windowsHandler;
            }
            if (handler) handler(std::move(windows));
        });
    }

    // On the reader thread.
    void handle(const xcb_generic_event_t& event, const std::weak_ptr<State>& self) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window != root) return;
        if (notify.atom == activeWindow) report(self, activeApplication());
        if (notify.atom == clientList && watchingWindows()) reportWindows(self, clientWindows());
    }
};

std::unique_ptr<FrontAppX11Source> FrontAppX11Source::connect(std::optional<std::string> display, Post post) {
    auto x11 = XcbEventReader::connectShared(display, log::category("windows"), "the front app");
    if (x11 == nullptr) return nullptr;
    auto state = std::make_shared<State>();
    xcb_connection_t* connection = x11->connection();
    state->connection = connection;
    state->root = x11->root();
    state->x11 = std::move(x11);
    state->activeWindow = internAtom(connection, "_NET_ACTIVE_WINDOW");
    state->wmPid = internAtom(connection, "_NET_WM_PID");
    state->clientList = internAtom(connection, "_NET_CLIENT_LIST");
    state->post = std::move(post);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, state->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    std::weak_ptr<State> weak = state;
    state->x11->start([raw = state.get(), weak](const xcb_generic_event_t& event) { raw->handle(event, weak); });
    return std::unique_ptr<FrontAppX11Source>(new FrontAppX11Source(std::move(state)));
}

FrontAppX11Source::FrontAppX11Source(std::shared_ptr<State> state) : state_(std::move(state)) {}

FrontAppX11Source::~FrontAppX11Source() { state_->x11.reset(); }

void FrontAppX11Source::watch(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

void FrontAppX11Source::watchWindows(WindowsHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->windowsHandler = std::move(handler);
}

namespace {

// Where the desktop does not tell (Wayland, no display) the front app stays unknown.
class SilentActivationSource final : public ActivationSource {
public:
    void watch(Handler) override {}
};

}  // namespace

std::unique_ptr<ActivationSource> makeSystemActivationSource(std::function<void(std::function<void()>)> post) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("DISPLAY") != nullptr && (wayland == nullptr || *wayland == '\0')) {
        if (auto source = FrontAppX11Source::connect(std::nullopt, std::move(post))) return source;
    }
    log::category("windows").notice("the front app is not known on this desktop: no X11 session");
    return std::make_unique<SilentActivationSource>();
}

}  // namespace orvan

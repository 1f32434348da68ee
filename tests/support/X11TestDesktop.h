#pragma once

// A private X desktop for one test: Xvfb with openbox as its EWMH window manager, and a client of the test's
// own that makes top-level windows as applications do (title, class, process id). Header only; the user
// links xcb.

#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScopedEnv.h"

namespace orvan::testing {

class X11TestDesktop {
public:
    static bool available() { return PrivateXServer::available() && ChildProcess::onPath("openbox"); }

    // `keyBindings`: openbox's own keys (Alt+Tab among them); without them every key is free for the test.
    explicit X11TestDesktop(bool keyBindings = false) : server_("1024x768x24") {
        if (server_.display().empty()) return;
        std::vector<std::string> command{"openbox", "--sm-disable"};
        if (!keyBindings) {
            char pattern[] = "/tmp/orvan-openbox-XXXXXX";
            const int fd = ::mkstemp(pattern);
            if (fd >= 0) {
                static constexpr char kConfig[] =
                    "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                    "<keyboard></keyboard></openbox_config>\n";
                const bool written =
                    ::write(fd, kConfig, sizeof kConfig - 1) == static_cast<ssize_t>(sizeof kConfig - 1);
                ::close(fd);
                if (written) {
                    config_ = pattern;
                    command.insert(command.end(), {"--config-file", config_});
                }
            }
        }
        {
            ScopedEnv display("DISPLAY", server_.display().c_str());
            windowManager_ = std::make_unique<ChildProcess>(command);
        }
        connection_ = xcb_connect(server_.display().c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // openbox takes the root window some time before it handles map requests; ready once a probe window
        // is managed (a request made too early is made again).
        if (!waitFor([&] { return !property(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); })) return;
        const xcb_window_t probe = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (int attempt = 0; attempt < 40 && !ready_; ++attempt) {
            xcb_unmap_window(connection_, probe);
            xcb_map_window(connection_, probe);
            sync();
            ready_ = waitFor([&] { return listed(probe); }, std::chrono::milliseconds(250));
        }
        close(probe);
    }
    ~X11TestDesktop() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
        windowManager_.reset();
        if (!config_.empty()) ::unlink(config_.c_str());
    }
    X11TestDesktop(const X11TestDesktop&) = delete;
    X11TestDesktop& operator=(const X11TestDesktop&) = delete;

    // The server runs and openbox manages it.
    bool ready() const { return ready_; }
    const std::string& display() const { return server_.display(); }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    struct WindowSpec {
        std::string title;
        std::string className = "TestApp";
        std::optional<std::uint32_t> pid;
        std::int16_t x = 50;
        std::int16_t y = 50;
        std::uint16_t width = 300;
        std::uint16_t height = 200;
        std::uint32_t colour = 0x336699;
        std::vector<std::string> states;  // _NET_WM_STATE atoms set before mapping
    };

    // Makes and maps a window and waits until the window manager lists it; 0 when it does not.
    xcb_window_t open(const WindowSpec& spec) {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {spec.colour, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, spec.x, spec.y, spec.width, spec.height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        setTitle(window, spec.title);
        const std::string wmClass = spec.className + '\0' + spec.className + '\0';
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        if (spec.pid) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                                1, &*spec.pid);
        }
        std::vector<xcb_atom_t> states;
        for (const auto& name : spec.states) states.push_back(atom(name.c_str()));
        if (!states.empty()) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(states.size()), states.data());
        }
        xcb_map_window(connection_, window);
        sync();
        if (!waitFor([&] { return listed(window); })) return 0;
        return window;
    }

    void setTitle(xcb_window_t window, const std::string& title) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        sync();
    }

    void close(xcb_window_t window) {
        xcb_destroy_window(connection_, window);
        sync();
        waitFor([&] { return !listed(window); });
    }

    // Asks the window manager to minimise the window (ICCCM WM_CHANGE_STATE, IconicState).
    void minimise(xcb_window_t window) { tellWindowManager(window, "WM_CHANGE_STATE", 3); }

    // Asks the window manager to make the window the active one, as a pager or `xdotool windowactivate` does.
    void activate(xcb_window_t window) {
        tellWindowManager(window, "_NET_ACTIVE_WINDOW", 2);  // from a pager: the window manager obeys
    }

    std::optional<xcb_window_t> activeWindow() {
        const std::string bytes = property(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        if (bytes.size() < 4) return std::nullopt;
        xcb_window_t window = 0;
        std::memcpy(&window, bytes.data(), 4);
        return window;
    }

    bool listed(xcb_window_t window) {
        const std::string bytes = property(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            xcb_window_t listedWindow = 0;
            std::memcpy(&listedWindow, bytes.data() + i, 4);
            if (listedWindow == window) return true;
        }
        return false;
    }

    std::string property(xcb_window_t window, const char* name, xcb_atom_t type) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(name), type, 0, 1 << 16), nullptr);
        if (reply == nullptr) return {};
        std::string bytes(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return bytes;
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return a;
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    // Another process (the window manager) answers in its own time: asks again until `done` or 10 s.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds bound = std::chrono::milliseconds(10'000)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    // A client message about `window` to the window manager, with one value.
    void tellWindowManager(xcb_window_t window, const char* type, std::uint32_t value) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(type);
        message.data.data32[0] = value;
        xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        sync();
    }

    PrivateXServer server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::string config_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ready_ = false;
};

}  // namespace orvan::testing

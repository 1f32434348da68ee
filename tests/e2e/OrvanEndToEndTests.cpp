// The real orvan as a newcomer meets it, against the local backend on 127.0.0.1:8090: a private X display with
// a window manager, a private session bus with an unlocked keyring, fresh HOME and XDG folders. Sign-in goes
// through the stand-in browser (tests/support/browser/xdg-open), which follows the authorization page back to
// the app with `orvan <callback link>`; a restart restores the session without the browser; the session ended
// at the backend signs the app out; in between, the settings open from an orvan:// link through xdg-open and a
// question typed in the main window's chat is answered. A screenshot of each step is kept in ORVAN_E2E_SHOTS for
// a person to look at.
//
// This drives separate processes, so it waits for what they do with deadlines on the wall clock.
//
// Later steps hook in where marked: the launcher (its key over a test app with a text field, a question, the
// streamed answer and Insert) and the launcher's chat.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <QImage>
#include <QRect>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/PrivateXServer.h"

namespace orvan::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Polls `ready` until it holds or the deadline passes.
bool eventually(const std::function<bool()>& ready, std::chrono::seconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return ready();
}

// The test's own X client: the window manager's client list, clicks through XTest, and screenshots.
class Display {
public:
    explicit Display(const std::string& name) : connection_(xcb_connect(name.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        screen_ = xcb_setup_roots_iterator(setup).data;
    }
    ~Display() { xcb_disconnect(connection_); }

    bool connected() const { return screen_ != nullptr; }

    // The top-level windows the window manager manages (_NET_CLIENT_LIST).
    std::vector<xcb_window_t> clients() {
        std::vector<xcb_window_t> out;
        auto reply = property(screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        if (!reply) return out;
        auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        out.assign(windows, windows + count);
        return out;
    }

    // Whether a window manager that follows the desktop conventions (EWMH) runs on the display.
    bool hasWindowManager() {
        return property(screen_->root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW) != nullptr;
    }

    std::string title(xcb_window_t window) {
        auto reply = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (!reply) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    }

    void click(int x, int y) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, screen_->root, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, screen_->root, 0, 0, 0);
        sync();
    }

    static constexpr xcb_keysym_t kShift = 0xffe1;    // Shift_L
    static constexpr xcb_keysym_t kControl = 0xffe3;  // Control_L

    // The key that gives the keysym without Shift, if the keyboard map has one.
    std::optional<xcb_keycode_t> keycode(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_keycode_t first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr),
            &std::free);
        if (!map) return std::nullopt;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int k = 0; k < count; ++k)
            if (syms[k * map->keysyms_per_keycode] == sym) return static_cast<xcb_keycode_t>(first + k);
        return std::nullopt;
    }

    // Types the text (printable ASCII; "\n" is Return) into the window with the input focus, as the keyboard
    // would: each character on the key the keyboard map has for it, with Shift where the map says so.
    bool type(const std::string& text) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_keycode_t first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr),
            &std::free);
        if (!map) return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per = map->keysyms_per_keycode;
        // The key and whether Shift is needed for a keysym.
        auto find = [&](xcb_keysym_t sym) -> std::optional<std::pair<xcb_keycode_t, bool>> {
            for (int k = 0; k < count; ++k) {
                for (int level = 0; level < std::min(per, 2); ++level) {
                    if (syms[k * per + level] == sym)
                        return std::make_pair(static_cast<xcb_keycode_t>(first + k), level == 1);
                }
            }
            return std::nullopt;
        };
        const auto shift = find(kShift);
        if (!shift) return false;
        for (const char c : text) {
            const xcb_keysym_t sym = c == '\n' ? 0xff0d : static_cast<unsigned char>(c);
            const auto key = find(sym);
            if (!key) return false;
            if (key->second)
                xcb_test_fake_input(connection_, XCB_KEY_PRESS, shift->first, XCB_CURRENT_TIME, 0, 0, 0, 0);
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, key->first, XCB_CURRENT_TIME, 0, 0, 0, 0);
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, key->first, XCB_CURRENT_TIME, 0, 0, 0, 0);
            if (key->second)
                xcb_test_fake_input(connection_, XCB_KEY_RELEASE, shift->first, XCB_CURRENT_TIME, 0, 0, 0, 0);
            sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        return true;
    }

    // The window's rectangle on the screen (its contents, without the window manager's frame).
    std::optional<QRect> geometry(xcb_window_t window) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr),
            &std::free);
        if (!size || !at) return std::nullopt;
        return QRect(at->dst_x, at->dst_y, size->width, size->height);
    }

    // Presses the keys together and lets them go in the reverse order (modifiers first: "Control_L", "space").
    bool chord(const std::vector<xcb_keysym_t>& keys) {
        std::vector<xcb_keycode_t> codes;
        for (const xcb_keysym_t sym : keys) {
            const auto code = keycode(sym);
            if (!code) return false;
            codes.push_back(*code);
        }
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, 0, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, 0, 0, 0, 0);
        sync();
        return true;
    }

    // The whole screen, or a null image.
    QImage grab() {
        const std::uint16_t width = screen_->width_in_pixels;
        const std::uint16_t height = screen_->height_in_pixels;
        auto cookie = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, 0, 0, width, height, ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection_, cookie, nullptr), &std::free);
        if (!reply || reply->depth != 24) return {};
        const auto* data = xcb_get_image_data(reply.get());
        if (xcb_get_image_data_length(reply.get()) < width * height * 4) return {};
        return QImage(data, width, height, width * 4, QImage::Format_RGB32).copy();
    }

    bool screenshot(const fs::path& file) {
        const QImage image = grab();
        fs::create_directories(file.parent_path());
        return !image.isNull() && image.save(QString::fromStdString(file.string()), "PNG");
    }

private:
    using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    PropertyReply property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        PropertyReply reply(
            xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, 4096), nullptr),
            &std::free);
        if (reply && reply->type == XCB_ATOM_NONE) reply.reset();
        return reply;
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
};

class OrvanEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "dbus-daemon", "dbus-send", "gnome-keyring-daemon", "openbox", "curl"}) {
            ASSERT_TRUE(ChildProcess::onPath(program)) << program << " is missing: run scripts/setup";
        }
        app_ = env("ORVAN_E2E_APP");
        shots_ = env("ORVAN_E2E_SHOTS");
        ASSERT_FALSE(app_.empty()) << "ORVAN_E2E_APP names the orvan executable";

        // Fresh folders: a newcomer's HOME and XDG folders.
        char pattern[] = "/tmp/orvan-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        for (const char* sub : {"home", "config", "data", "cache", "state", "run"}) fs::create_directories(root_ / sub);
        ::chmod((root_ / "run").c_str(), 0700);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");  // Qt opens addresses with xdg-open
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The stand-in browser first on PATH.
        ::setenv("PATH", (env("ORVAN_SOURCE_DIR") + "/tests/support/browser:" + env("PATH")).c_str(), 1);
        ::setenv("ORVAN_BINARY", app_.c_str(), 1);
        ::setenv("ORVAN_XDG_OPEN_LOG", (root_ / "xdg-open.log").c_str(), 1);

        x_ = std::make_unique<PrivateXServer>("1280x800x24");
        ASSERT_FALSE(x_->display().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", x_->display().c_str(), 1);
        bus_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const auto address = bus_->readLine();
        ASSERT_TRUE(address.has_value()) << "the session bus did not start";
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
        // The login keyring, made and unlocked at start as a desktop session has it (an empty password makes no
        // login keyring). The password guards only this run's throwaway HOME.
        keyring_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "sh", "-c", "printf 'orvan-e2e' | exec gnome-keyring-daemon --foreground --unlock --components=secrets"});
        ASSERT_TRUE(eventually([] { return secretServiceOnBus(); }, 20s)) << "gnome-keyring-daemon did not start";
        windowManager_ = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"});
        display_ = std::make_unique<Display>(x_->display());
        ASSERT_TRUE(display_->connected());
        ASSERT_TRUE(eventually([&] { return display_->hasWindowManager(); }, 10s))
            << "openbox did not take the display";

        backend_ = std::make_unique<LocalBackend>(LocalBackend::Options{.port = LocalBackend::kLocalPort});
        ASSERT_NO_THROW(backend_->start()) << "127.0.0.1:8090 must be free for the end-to-end run";
        // Where orvan-local-backend keeps its run's key, which the app hands the sign-in page.
        const fs::path key = root_ / "run" / "orvan-local-backend-8090.key";
        std::ofstream(key) << backend_->key();
        fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    }

    // Whether the Secret Service has its name on the session bus.
    static bool secretServiceOnBus() {
        ChildProcess ask(std::vector<std::string>{
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
        while (auto line = ask.readLine(5)) {
            if (line->find("boolean true") != std::string::npos) return true;
        }
        return false;
    }

    void TearDown() override {
        app_process_.reset();
        if (backend_) {
            backend_->stop();
            EXPECT_EQ(backend_->violations(), std::vector<std::string>{});
        }
        windowManager_.reset();
        keyring_.reset();
        bus_.reset();
        display_.reset();
        x_.reset();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    void startApp() {
        app_process_ = std::make_unique<ChildProcess>(std::vector<std::string>{app_});
        ASSERT_TRUE(app_process_->started());
    }
    void quitApp() { app_process_.reset(); }

    // Waits for a window of the app; a second start brings a main window forward when none shows by itself.
    bool waitForWindow() {
        if (eventually([&] { return !display_->clients().empty(); }, 10s)) return true;
        ChildProcess reopen(std::vector<std::string>{app_});
        const bool shown = eventually([&] { return !display_->clients().empty(); });
        return shown;
    }

    std::string titles() {
        std::string out;
        for (xcb_window_t window : display_->clients()) out += "\"" + display_->title(window) + "\" ";
        return out;
    }

    void shot(const std::string& name) {
        if (shots_.empty()) return;
        EXPECT_TRUE(display_->screenshot(fs::path(shots_) / (name + ".png"))) << name;
    }

    std::string xdgOpenLog() const {
        std::ifstream in(root_ / "xdg-open.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What the app asked for, with the status of the fixture's answer where it was not served.
    std::string paths() const {
        std::string out;
        for (const auto& request : backend_->requests()) out += request.method + " " + request.path + "; ";
        return out;
    }

    std::size_t count(const std::string& method, const std::string& path) const {
        return backend_->requestsTo(method, path);
    }

    std::size_t requestsEndingWith(const std::string& method, const std::string& end) const {
        std::size_t n = 0;
        for (const auto& request : backend_->requests())
            if (request.method == method && request.path.ends_with(end)) ++n;
        return n;
    }

    // Where the gate's primary button is: the longest unbroken run of a filled accent colour (a deep blue) on one
    // row of the screen, narrower than half the screen (a window manager's title bar may be blue too) and wider
    // than the logo's thin strokes; its middle.
    std::optional<std::pair<int, int>> primaryButton() {
        const QImage image = display_->grab();
        int best = 0;
        std::optional<std::pair<int, int>> at;
        for (int y = 0; y < image.height(); ++y) {
            int start = 0;
            for (int x = 0; x <= image.width(); ++x) {
                const QRgb pixel = x < image.width() ? image.pixel(x, y) : 0;
                const bool accent = x < image.width() && qBlue(pixel) > 120 && qRed(pixel) < 90 && qGreen(pixel) < 110;
                if (accent) continue;
                const int run = x - start;
                if (run > best && run < image.width() / 2) {
                    best = run;
                    at = std::make_pair(start + run / 2, y);
                }
                start = x + 1;
            }
        }
        if (best < 60) return std::nullopt;
        return at;
    }

    // Clicks the gate's "Sign in" button, as a person would.
    bool pressSignIn() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto button = primaryButton();
            if (!button) return false;
            std::cout << "clicking at " << button->first << "," << button->second << std::endl;
            display_->click(button->first, button->second);
            if (eventually([&] { return count("POST", "/api/v1/auth/device/start") > 0; }, 10s)) return true;
        }
        return false;
    }

    fs::path root_;
    std::string app_;
    std::string shots_;
    std::unique_ptr<PrivateXServer> x_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> keyring_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<LocalBackend> backend_;
    std::unique_ptr<ChildProcess> app_process_;
};

TEST_F(OrvanEndToEndTest, ANewcomerSignsInRestartsAndIsSignedOut) {
    startApp();
    ASSERT_TRUE(waitForWindow()) << "orvan showed no window";
    std::this_thread::sleep_for(1s);  // let the window draw before it is photographed
    shot("1-signed-out");
    std::cout << "windows: " << titles() << std::endl;

    // Sign-in: the app opens the authorization page in the "browser", which hands the callback to the app.
    const bool pressed = pressSignIn();
    shot("1b-signing-in");
    ASSERT_TRUE(pressed) << "the sign-in gate's button did not start a sign-in; requests: " << paths()
                         << "\nbrowser log:\n"
                         << xdgOpenLog();
    ASSERT_TRUE(eventually([&] { return count("GET", "/api/v1/session") > 0; }))
        << "no session read after the hand-off; browser log:\n"
        << xdgOpenLog();
    EXPECT_NE(xdgOpenLog().find("callback orvan://auth/callback"), std::string::npos) << xdgOpenLog();
    EXPECT_EQ(count("POST", "/api/v1/auth/device/redeem"), 1u);
    ASSERT_EQ(backend_->deviceTokens().size(), 1u);
    const std::string token = backend_->deviceTokens().front();
    // What a signed-in app does next: its streams and platform token, under the device token it was given.
    EXPECT_TRUE(eventually([&] { return count("GET", "/api/v1/events") > 0; }));
    for (const auto& request : backend_->requests()) {
        if (request.path == "/api/v1/session") EXPECT_EQ(request.header("Authorization"), "Bearer " + token);
    }
    std::this_thread::sleep_for(1s);
    shot("2-signed-in");

    // Hook: the launcher's run (its key over a test app, a question, the streamed answer, Insert) goes here.

    // Quit and start again: the session comes back from the keyring without the browser.
    quitApp();
    const std::size_t reads = count("GET", "/api/v1/session");
    startApp();
    ASSERT_TRUE(eventually([&] { return count("GET", "/api/v1/session") > reads; }))
        << "the restarted app did not read its session";
    EXPECT_EQ(count("POST", "/api/v1/auth/device/start"), 1u) << "the restart asked the browser again";
    for (const auto& request : backend_->requests()) {
        if (request.path == "/api/v1/session") EXPECT_EQ(request.header("Authorization"), "Bearer " + token);
    }
    std::this_thread::sleep_for(1s);
    shot("3-restored");

    // A question in the main window's chat: the composer has the focus; the answer streams from the platform
    // and the window takes the chat's title. (Quitting mid-answer and resuming runs in-process:
    // app/shell/ChatTurnsEndToEndTests.cpp.)
    // A click in the new chat's text field first, as a person would: in the landing the field sits a little
    // right of the window's middle (the sidebar is on the left) and a little below it.
    ASSERT_FALSE(display_->clients().empty());
    const auto window = display_->geometry(display_->clients().front());
    ASSERT_TRUE(window.has_value());
    display_->click(window->x() + window->width() * 60 / 100, window->y() + window->height() * 578 / 1000);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(display_->type("capital of France\n"));
    std::this_thread::sleep_for(500ms);
    shot("3a-sent");
    ASSERT_TRUE(eventually([&] { return requestsEndingWith("POST", "/turns") == 1; }))
        << "no turn was posted; requests: " << paths();
    ASSERT_TRUE(eventually([&] { return titles().find("capital of France") != std::string::npos; }))
        << "windows: " << titles();
    std::this_thread::sleep_for(2s);  // the streamed answer has arrived (its pieces are 60 ms apart)
    shot("3b-chat-answered");
    EXPECT_EQ(requestsEndingWith("POST", "/v1/chat/sessions"), 1u);

    // The launcher key over the app, its chat tab (Ctrl+8) and a question there: a chat of its own, answered.
    ASSERT_TRUE(display_->chord({Display::kControl, ' '}));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(display_->chord({Display::kControl, '8'}));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(display_->type("capital of Italy\n"));
    ASSERT_TRUE(eventually([&] { return requestsEndingWith("POST", "/turns") == 2; }))
        << "the launcher chat posted no turn; requests: " << paths();
    std::this_thread::sleep_for(2s);
    shot("3c-launcher-chat-answered");
    EXPECT_EQ(requestsEndingWith("POST", "/v1/chat/sessions"), 2u);
    ASSERT_TRUE(display_->chord({0xff1b}));  // Escape closes the panel

    // An app link from the desktop: the entry scripts/run writes, opened with the desktop's own xdg-open (not the
    // stand-in browser) as another program would open it; the running app shows its settings.
    ASSERT_TRUE(fs::exists("/usr/bin/xdg-open")) << "xdg-utils is missing: run scripts/setup";
    ChildProcess(std::vector<std::string>{env("ORVAN_SOURCE_DIR") + "/scripts/desktop-entry", app_}).waitForSignal();
    ChildProcess(std::vector<std::string>{"/usr/bin/xdg-open", "orvan://settings"}).waitForSignal();
    ASSERT_TRUE(eventually([&] { return titles().find("\"Orvan settings\"") != std::string::npos; }, 20s))
        << "xdg-open did not bring up the settings; windows: " << titles();
    std::this_thread::sleep_for(1s);
    shot("3d-settings-from-a-link");

    // The session ends at the backend (signed out elsewhere): the app is told, checks and signs out.
    backend_->endSessions();
    backend_->publishAccountEvent("session.revoked", nlohmann::json::object());
    ASSERT_TRUE(eventually([&] { return count("GET", "/api/v1/session") > reads + 1; }))
        << "the app did not check its session after the revocation";
    std::this_thread::sleep_for(2s);
    shot("4-signed-out-again");

    // A start after that finds nothing to restore.
    quitApp();
    const std::size_t before = count("GET", "/api/v1/session");
    startApp();
    ASSERT_TRUE(waitForWindow());
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(count("GET", "/api/v1/session"), before) << "a signed-out start read a session";
    std::cout << "requests: " << paths() << std::endl;
}

}  // namespace
}  // namespace orvan::testing

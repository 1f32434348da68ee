// key-to-paint: what a person waits for after a key, measured from outside the program on a real X display.
// Each argument is one key (xdotool's names: "ctrl+space", "a", "Escape"); for each, in order, it presses and
// releases the key through XTest and watches every drawing on the screen through the Damage extension (on the
// root window, so the windows of every program count) until nothing more is drawn for the quiet period. It
// prints one line per key: the key, the time to the first drawing and the time to the last drawing before the
// quiet period (the paint has settled), in milliseconds. A key after which nothing is drawn prints "-".
// "down:KEY" presses KEY and "up:KEY" releases it, untimed and printing nothing, so that a key can be held over
// the keys between them, as Alt over the Tabs of Alt+Tab: "down:alt Tab Tab up:alt".
// "map:TITLE" presses nothing: it waits (up to the timeout) for a window titled TITLE to be mapped, as a window
// a program opens by itself, and times from the map to that window's own first and last drawing (other
// windows' drawing is left out); a fourth column is the map's time since key-to-paint started, so starting it
// just before the program gives the program's start to the window's map.
// Options: --quiet MS (default 300; keep it under half a caret blink), --gap MS (pause before each key,
// default 400), --timeout MS (longest wait for a first drawing, default 3000), --ignore X,Y,W,H (a drawing
// wholly inside this part of the screen does not count, to time a view around a part known to repaint on a
// timer or later; may be given more than once), --trace (each drawing on standard error: the milliseconds since
// the key and the rectangle drawn, to find what draws after a key).
// Usage: key-to-paint [--quiet MS] [--gap MS] [--timeout MS] [--ignore X,Y,W,H] [--trace] KEY...

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Keymap {
    xcb_keycode_t min = 0;
    int perCode = 0;
    std::vector<xcb_keysym_t> syms;
    std::optional<xcb_keycode_t> codeOf(xcb_keysym_t sym) const {
        for (std::size_t i = 0; i < syms.size(); ++i) {
            if (syms[i] == sym) return static_cast<xcb_keycode_t>(min + i / static_cast<std::size_t>(perCode));
        }
        return std::nullopt;
    }
};

Keymap readKeymap(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    Keymap map;
    map.min = setup->min_keycode;
    auto cookie = xcb_get_keyboard_mapping(c, setup->min_keycode,
                                           static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1));
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c, cookie, nullptr);
    if (!reply) return map;
    map.perCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    map.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
    return map;
}

xcb_keysym_t keysymNamed(std::string_view name) {
    struct Named {
        std::string_view name;
        xcb_keysym_t sym;
    };
    static const Named names[] = {
        {"ctrl", XK_Control_L},      {"control", XK_Control_L}, {"shift", XK_Shift_L}, {"alt", XK_Alt_L},
        {"super", XK_Super_L},       {"space", XK_space},       {"Return", XK_Return}, {"Escape", XK_Escape},
        {"BackSpace", XK_BackSpace}, {"Tab", XK_Tab},           {"Down", XK_Down},     {"Up", XK_Up},
        {"Left", XK_Left},           {"Right", XK_Right},
    };
    for (const Named& n : names) {
        if (n.name == name) return n.sym;
    }
    if (name.size() == 1) return static_cast<unsigned char>(name[0]);
    return 0;
}

enum class Send { chord, press, release };

// Presses the keys of "ctrl+shift+a" in order and releases them in reverse (or only presses or releases them).
bool sendChord(xcb_connection_t* c, const Keymap& map, const std::string& chord, Send send = Send::chord) {
    std::vector<xcb_keycode_t> codes;
    std::size_t start = 0;
    while (start <= chord.size()) {
        std::size_t plus = chord.find('+', start);
        if (plus == start) plus = chord.find('+', start + 1);  // "+" itself
        std::string part = chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        xcb_keysym_t sym = keysymNamed(part);
        std::optional<xcb_keycode_t> code = sym ? map.codeOf(sym) : std::nullopt;
        if (!code) {
            std::fprintf(stderr, "key-to-paint: no key for \"%s\"\n", part.c_str());
            return false;
        }
        codes.push_back(*code);
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    if (send != Send::release) {
        for (xcb_keycode_t code : codes)
            xcb_test_fake_input(c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    if (send != Send::press) {
        for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
            xcb_test_fake_input(c, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
    }
    xcb_flush(c);
    return true;
}

// The parts of the screen whose drawing does not count (--ignore), as the screen's own damage reports it.
struct Ignored {
    struct Part {
        int x = 0, y = 0, width = 0, height = 0;
    };
    xcb_damage_damage_t screen = XCB_NONE;
    std::vector<Part> parts;
    bool holds(const xcb_rectangle_t& r) const {
        for (const Part& p : parts) {
            if (r.x >= p.x && r.y >= p.y && r.x + r.width <= p.x + p.width && r.y + r.height <= p.y + p.height)
                return true;
        }
        return false;
    }
};
Ignored ignored;

// --trace: each drawing reported, with its time since the last key pressed.
bool tracing = false;
Clock::time_point tracedFrom;

// Reads every event that is waiting; returns whether one was a drawing reported by `damage` (outside the ignored
// part of the screen). Each window mapped meanwhile goes to `mapped`.
template <class Mapped>
bool drainDamage(xcb_connection_t* c, uint8_t damageEvent, xcb_damage_damage_t damage, Mapped&& mapped) {
    bool drew = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent) {
            const auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (notify->damage == damage && !(damage == ignored.screen && ignored.holds(notify->area))) {
                drew = true;
                if (tracing) {
                    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - tracedFrom).count();
                    std::fprintf(stderr, "%.1f\t%d,%d,%d,%d\n", ms, notify->area.x, notify->area.y, notify->area.width,
                                 notify->area.height);
                }
            }
        }
        if (type == XCB_MAP_NOTIFY) mapped(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
        std::free(event);
    }
    return drew;
}

bool drainDamage(xcb_connection_t* c, uint8_t damageEvent, xcb_damage_damage_t damage) {
    return drainDamage(c, damageEvent, damage, [](xcb_window_t) {});
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

std::string textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
    std::string text;
    if (reply) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
    }
    return text;
}

// The window titled `title` among `window` and the windows inside it (a window manager maps the frame it put
// the program's window in), if any.
std::optional<xcb_window_t> titled(xcb_connection_t* c, xcb_window_t window, const std::string& title, int depth = 0) {
    static const xcb_atom_t netName = atomNamed(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = atomNamed(c, "UTF8_STRING");
    if (textProperty(c, window, netName, utf8) == title ||
        textProperty(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title)
        return window;
    if (depth == 3) return std::nullopt;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
        found = titled(c, children[i], title, depth + 1);
    std::free(tree);
    return found;
}

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    int quietMs = 300;
    int gapMs = 400;
    int timeoutMs = 3000;
    std::vector<std::string> keys;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto number = [&](int& into) {
            if (i + 1 >= argc) return false;
            into = std::atoi(argv[++i]);
            return into > 0;
        };
        if (arg == "--trace") {
            tracing = true;
            continue;
        }
        if (arg == "--ignore") {
            Ignored::Part part;
            if (i + 1 >= argc ||
                std::sscanf(argv[++i], "%d,%d,%d,%d", &part.x, &part.y, &part.width, &part.height) != 4) {
                std::fprintf(stderr, "key-to-paint: --ignore needs X,Y,W,H\n");
                return 2;
            }
            ignored.parts.push_back(part);
            continue;
        }
        int* option = arg == "--quiet" ? &quietMs : arg == "--gap" ? &gapMs : arg == "--timeout" ? &timeoutMs : nullptr;
        if (!option) {
            keys.emplace_back(arg);
        } else if (!number(*option)) {
            std::fprintf(stderr, "key-to-paint: %s needs a positive number of milliseconds\n", argv[i - 1]);
            return 2;
        }
    }
    if (keys.empty()) {
        std::fprintf(
            stderr, "usage: key-to-paint [--quiet MS] [--gap MS] [--timeout MS] [--ignore X,Y,W,H] [--trace] KEY...\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "key-to-paint: cannot open the display (is DISPLAY set?)\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damageExt = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* testExt = xcb_get_extension_data(c, &xcb_test_id);
    if (!damageExt || !damageExt->present || !testExt || !testExt->present) {
        std::fprintf(stderr, "key-to-paint: the display lacks the Damage or XTest extension\n");
        return 1;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_damage_damage_t damage = xcb_generate_id(c);
    xcb_damage_create(c, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    ignored.screen = damage;
    xcb_flush(c);
    const uint8_t damageEvent = static_cast<uint8_t>(damageExt->first_event + XCB_DAMAGE_NOTIFY);
    const Keymap map = readKeymap(c);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};

    // Waits until `watched` reports nothing drawn for the quiet period, or the deadline passes; returns the last
    // drawing's time.
    auto settle = [&](xcb_damage_damage_t watched, Clock::time_point deadline, std::optional<Clock::time_point> last) {
        for (;;) {
            Clock::time_point now = Clock::now();
            Clock::time_point until = last ? std::min(*last + std::chrono::milliseconds(quietMs), deadline) : deadline;
            if (now >= until) return last;
            fd.revents = 0;
            ::poll(&fd, 1, static_cast<int>(msSince(now, until)) + 1);
            if (drainDamage(c, damageEvent, watched)) last = Clock::now();
            xcb_damage_subtract(c, watched, XCB_NONE, XCB_NONE);
            xcb_flush(c);
        }
    };
    // The first drawing `watched` reports before the deadline.
    auto firstDrawing = [&](xcb_damage_damage_t watched, Clock::time_point deadline) {
        std::optional<Clock::time_point> first;
        while (!first && Clock::now() < deadline) {
            fd.revents = 0;
            ::poll(&fd, 1, static_cast<int>(msSince(Clock::now(), deadline)) + 1);
            if (drainDamage(c, damageEvent, watched)) first = Clock::now();
            xcb_damage_subtract(c, watched, XCB_NONE, XCB_NONE);
            xcb_flush(c);
        }
        return first;
    };
    const Clock::time_point started = Clock::now();

    int status = 0;
    for (const std::string& key : keys) {
        const bool down = key.starts_with("down:");
        if (down || key.starts_with("up:")) {
            if (!sendChord(c, map, key.substr(key.find(':') + 1), down ? Send::press : Send::release)) return 2;
            continue;
        }
        if (key.starts_with("map:")) {
            const std::string title = key.substr(4);
            const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
            std::optional<xcb_window_t> window;
            std::optional<Clock::time_point> mapped;
            const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            while (!window && Clock::now() < deadline) {
                fd.revents = 0;
                ::poll(&fd, 1, static_cast<int>(msSince(Clock::now(), deadline)) + 1);
                const Clock::time_point now = Clock::now();
                drainDamage(c, damageEvent, damage, [&](xcb_window_t w) {
                    if (window) return;
                    window = titled(c, w, title);
                    if (window) mapped = now;
                });
                xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
                xcb_flush(c);
            }
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &none);
            if (!window) {
                std::printf("%s\t-\t-\t-\n", key.c_str());
                status = 1;
                continue;
            }
            xcb_damage_damage_t own = xcb_generate_id(c);
            xcb_damage_create(c, own, *window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(c);
            std::optional<Clock::time_point> first = firstDrawing(own, *mapped + std::chrono::milliseconds(timeoutMs));
            std::optional<Clock::time_point> last =
                first ? settle(own, *first + std::chrono::milliseconds(timeoutMs), first) : std::nullopt;
            xcb_damage_destroy(c, own);
            if (!first) {
                std::printf("%s\t-\t-\t%.1f\n", key.c_str(), msSince(started, *mapped));
                status = 1;
            } else {
                std::printf("%s\t%.1f\t%.1f\t%.1f\n", key.c_str(), msSince(*mapped, *first), msSince(*mapped, *last),
                            msSince(started, *mapped));
            }
            std::fflush(stdout);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        settle(damage, Clock::now() + std::chrono::milliseconds(quietMs), std::nullopt);  // let earlier drawing end
        drainDamage(c, damageEvent, damage);
        Clock::time_point pressed = Clock::now();
        tracedFrom = pressed;
        if (tracing) std::fprintf(stderr, "%s\n", key.c_str());
        if (!sendChord(c, map, key)) return 2;
        std::optional<Clock::time_point> first = firstDrawing(damage, pressed + std::chrono::milliseconds(timeoutMs));
        if (!first) {
            std::printf("%s\t-\t-\n", key.c_str());
            status = 1;
            continue;
        }
        std::optional<Clock::time_point> last = settle(damage, *first + std::chrono::milliseconds(timeoutMs), first);
        std::printf("%s\t%.1f\t%.1f\n", key.c_str(), msSince(pressed, *first), msSince(pressed, *last));
        std::fflush(stdout);
    }
    xcb_damage_destroy(c, damage);
    xcb_disconnect(c);
    return status;
}

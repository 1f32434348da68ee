#include "os/hotkeys/XcbTextTyping.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "base/Text.h"
#include "base/async/SerialQueue.h"
#include "os/hotkeys/XcbKeymap.h"
#include "os/x11/XcbAtoms.h"

namespace orvan {

namespace {

constexpr xcb_keysym_t kBackSpace = 0xff08;
constexpr xcb_keysym_t kLeft = 0xff51;
constexpr xcb_keysym_t kRight = 0xff53;
using Steady = std::chrono::steady_clock;

// How long the app gets to read a piece's keys before their key codes mean something else.
constexpr auto kSettle = std::chrono::milliseconds(40);
// A key code tapped more recently than this keeps its character: a busy app may not have read that key yet, and
// would read it with the new one.
constexpr auto kReuse = std::chrono::milliseconds(300);
// How long an app that answers pings gets to read its keys before a code it may not have read means something else.
constexpr auto kAnswer = std::chrono::seconds(3);

// The keysym that types one Unicode scalar.
xcb_keysym_t unicodeKeysym(char32_t scalar) {
    if ((scalar >= 0x20 && scalar <= 0x7e) || (scalar >= 0xa0 && scalar <= 0xff)) return scalar;
    return 0x01000000u | static_cast<xcb_keysym_t>(scalar);
}

}  // namespace

struct XcbTextTyping::State {
    // The connection, and the spare key codes borrowed so far: they keep their last symbols while a slow app may
    // still read a key typed on them, and get their empty map back once no typing follows (another program that
    // types would otherwise take them for keys of the keyboard) and when the typing goes.
    struct Owned {
        xcb_connection_t* connection = nullptr;
        // What each borrowed code types now, and when it was last tapped: a character keeps its code while it
        // can, and the code given another character is the one tapped longest ago.
        std::map<xcb_keycode_t, char32_t> character;
        std::map<xcb_keycode_t, Steady::time_point> tapped;
        std::uint8_t perKeycode = 0;
        void giveBack() {
            std::vector<xcb_keysym_t> none(perKeycode, 0);
            for (const auto& [code, c] : character) {
                xcb_change_keyboard_mapping(connection, 1, code, perKeycode, none.data());
            }
            character.clear();
            XcbReply<xcb_get_input_focus_reply_t> flushed(
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        ~Owned() {
            if (connection == nullptr) return;
            giveBack();
            xcb_disconnect(connection);
        }
    } owned;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t ping = XCB_ATOM_NONE;
    std::uint32_t pings = 0;
    // The window of the last typing's keys when it answers pings (typing thread).
    xcb_window_t reader = 0;
    Post post;
    // The key codes typed on so far (BackSpace's and the borrowed ones): written on the typing thread, read on
    // the main thread.
    std::array<std::atomic<bool>, 256> used{};
    std::atomic<int> waiting{0};  // typings posted and not begun
    SerialQueue queue;            // the typing thread; last, so that it ends before the connection closes

    // Where the keys go: the window manager's active window and the server's input focus, asked together (one
    // round trip: the keys sent before are on the server by the time the answer comes).
    KeyFocus focused() {
        const xcb_get_property_cookie_t active =
            xcb_get_property(connection, 0, root, activeWindow, XCB_ATOM_WINDOW, 0, 1);
        const xcb_get_input_focus_cookie_t input = xcb_get_input_focus(connection);
        KeyFocus focus;
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, active, nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) >= 4) {
            focus.window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        }
        XcbReply<xcb_get_input_focus_reply_t> server(xcb_get_input_focus_reply(connection, input, nullptr));
        if (server) focus.input = server->focus;
        return focus;
    }

    // Whether the plan's keys may go on: they still go where the plan says (when it says). Otherwise the log says
    // where the typing stopped (how far, and where the keys would have gone: no key's text is logged).
    bool stillFocused(const TypingPlan& plan, std::size_t sent, std::size_t keys) {
        if (!plan.into.known()) return true;
        const KeyFocus now = focused();
        if (now == plan.into) return true;
        keyGrabLog().notice(
            "the typing stopped after %{public}lu of %{public}lu keys: the focus moved from window %{public}x (input "
            "%{public}x) to %{public}x (input %{public}x)",
            static_cast<unsigned long>(sent), static_cast<unsigned long>(keys), static_cast<unsigned>(plan.into.window),
            static_cast<unsigned>(plan.into.input), static_cast<unsigned>(now.window),
            static_cast<unsigned>(now.input));
        return false;
    }

    // `window` when it says it answers the window manager's ping, else 0.
    xcb_window_t answering(xcb_window_t window) {
        if (window == 0 || protocols == XCB_ATOM_NONE || ping == XCB_ATOM_NONE) return 0;
        XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 32), nullptr));
        if (!reply || reply->format != 32) return 0;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int n = xcb_get_property_value_length(reply.get()) / 4;
        return std::find(atoms, atoms + n, ping) != atoms + n ? window : 0;
    }

    // Whether the app of `window` has read every key sent before: it answers a ping once it has read the events
    // that came before it (the toolkits read their keys with the keyboard map of the moment they read them). The
    // answer goes to the root window, heard only while it is awaited.
    bool answered(xcb_window_t window) {
        if (window == 0) return false;
        const std::uint32_t hear = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        const std::uint32_t none = 0;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &hear);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        const std::uint32_t id = ++pings;
        message.data.data32[0] = ping;
        message.data.data32[1] = id;
        message.data.data32[2] = window;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        bool heard = false;
        const auto until = Steady::now() + kAnswer;
        while (!heard && Steady::now() < until && xcb_connection_has_error(connection) == 0) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            if (event == nullptr) {
                pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
                ::poll(&fd, 1, 5);
                continue;
            }
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* pong = reinterpret_cast<const xcb_client_message_event_t*>(event);
                heard = pong->type == protocols && pong->data.data32[0] == ping && pong->data.data32[1] == id;
            }
            std::free(event);
        }
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &none);
        roundTrip();
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
        if (!heard) keyGrabLog().notice("the window the keys went to did not answer a ping in time");
        return heard;
    }

    // Waits until the keys tapped up to `last` have been read: told by the app where it answers pings, else a while.
    void awaitRead(xcb_window_t window, Steady::time_point last) {
        if (answered(window)) return;
        std::this_thread::sleep_until(last + kReuse);
    }

    void roundTrip() {
        XcbReply<xcb_get_input_focus_reply_t> ignored(
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Whether another client holds the keyboard: our own grab is refused then. The grab is let go in the same
    // batch of requests, before its answer is read: while it holds, the person's keys come to us instead of the
    // app, so it must last no longer than two requests.
    bool keyboardHeld() {
        const xcb_grab_keyboard_cookie_t asked =
            xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);  // lets go of nothing when the grab was refused
        xcb_flush(connection);
        XcbReply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(connection, asked, nullptr));
        return !grab || grab->status != XCB_GRAB_STATUS_SUCCESS;
    }

    void tap(xcb_keycode_t code) {
        xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    }

    void setKey(xcb_keycode_t code, xcb_keysym_t symbol, std::uint8_t perKeycode) {
        std::vector<xcb_keysym_t> symbols(perKeycode, symbol);
        xcb_change_keyboard_mapping(connection, 1, code, perKeycode, symbols.data());
    }

    // On the typing thread.
    TypingResult type(const TypingPlan& plan) {
        if (xcb_connection_has_error(connection) != 0) return TypingResult::failed;
        if (keyboardHeld()) return TypingResult::keyboardHeld;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const xcb_keycode_t first = setup->min_keycode;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(
            xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, first, count), nullptr));
        if (!mapping) return TypingResult::failed;
        const std::uint8_t perKeycode = mapping->keysyms_per_keycode;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
        if (perKeycode == 0) return TypingResult::failed;
        // A borrowed code whose symbol another client changed is no longer ours.
        for (auto it = owned.character.begin(); it != owned.character.end();) {
            const xcb_keysym_t now = symbols[(it->first - first) * perKeycode];
            it = now == unicodeKeysym(it->second) ? std::next(it) : owned.character.erase(it);
        }
        std::vector<xcb_keycode_t> spare;
        std::optional<xcb_keycode_t> backSpace;
        std::optional<xcb_keycode_t> left;
        std::optional<xcb_keycode_t> right;
        for (int i = 0; i < count; ++i) {
            const auto code = static_cast<xcb_keycode_t>(first + i);
            bool empty = true;
            for (int level = 0; level < perKeycode; ++level) {
                const xcb_keysym_t symbol = symbols[i * perKeycode + level];
                if (symbol != 0) empty = false;
                if (level == 0 && symbol == kBackSpace && !backSpace) backSpace = code;
                if (level == 0 && symbol == kLeft && !left) left = code;
                if (level == 0 && symbol == kRight && !right) right = code;
            }
            if (empty || owned.character.contains(code)) spare.push_back(code);
        }
        const bool moves = plan.leftBefore > 0 || plan.leftAfter > 0;
        if (spare.empty() || (plan.backspaces > 0 && !backSpace) || (moves && !left) ||
            ((plan.right > 0 || plan.rightAfter > 0) && !right)) {
            return TypingResult::failed;
        }
        for (const auto& code : {backSpace, left, right}) {
            if (code) used[*code] = true;
        }
        // The focus is looked at before every key: after a change, at most the key on its way when it moved goes out.
        std::size_t keys = 0;
        for (const int n : {plan.leftBefore, plan.backspaces, plan.leftAfter, plan.rightAfter, plan.right})
            keys += static_cast<std::size_t>(std::max(n, 0));
        for (const std::string& piece : plan.pieces) keys += text::scalars(piece).size();
        std::size_t sent = 0;
        const auto press = [&](const std::optional<xcb_keycode_t>& code, int times) {
            for (int i = 0; i < times; ++i) {
                if (!stillFocused(plan, sent, keys)) return false;
                tap(*code);
                ++sent;
            }
            return true;
        };
        if (!press(left, plan.leftBefore) || !press(backSpace, plan.backspaces) || !press(left, plan.leftAfter) ||
            !press(right, plan.rightAfter))
            return TypingResult::focusMoved;
        owned.perKeycode = perKeycode;
        reader = answering(plan.into.known() ? plan.into.window : focused().window);
        for (const std::string& piece : plan.pieces) {
            // The piece's characters on the spare key codes, as many distinct ones as there are codes.
            const std::vector<char32_t> characters = text::scalars(piece);
            std::size_t at = 0;
            while (at < characters.size()) {
                std::map<char32_t, xcb_keycode_t> codes;
                std::optional<Steady::time_point> readBy;  // the last tap of a code given another character
                std::vector<std::pair<xcb_keycode_t, char32_t>> remap;  // codes given another character
                std::size_t end = at;
                for (; end < characters.size(); ++end) {
                    const char32_t c = characters[end];
                    if (codes.contains(c)) continue;
                    std::optional<xcb_keycode_t> code;
                    std::optional<xcb_keycode_t> oldest;
                    for (const xcb_keycode_t candidate : spare) {
                        const auto held = owned.character.find(candidate);
                        if (held != owned.character.end() && held->second == c) {
                            code = candidate;
                            break;
                        }
                        if (std::any_of(codes.begin(), codes.end(),
                                        [&](const auto& e) { return e.second == candidate; }))
                            continue;  // taken in this run
                        if (!oldest || owned.tapped[candidate] < owned.tapped[*oldest]) oldest = candidate;
                    }
                    if (!code) {
                        if (!oldest) break;  // every code holds a character of this run
                        code = *oldest;
                        if (const auto last = owned.tapped.find(*code); last != owned.tapped.end()) {
                            readBy = std::max(readBy.value_or(last->second), last->second);
                        }
                        owned.character[*code] = c;
                        remap.emplace_back(*code, c);
                    }
                    codes.emplace(c, *code);
                }
                if (!remap.empty()) {
                    // The codes' last keys are read with their old characters first.
                    if (readBy) awaitRead(reader, *readBy);
                    for (const auto& [code, c] : remap) {
                        setKey(code, unicodeKeysym(c), perKeycode);
                        used[code] = true;
                    }
                    roundTrip();
                    std::this_thread::sleep_for(kSettle);
                }
                for (std::size_t i = at; i < end; ++i) {
                    if (!stillFocused(plan, sent, keys)) return TypingResult::focusMoved;
                    const xcb_keycode_t code = codes.at(characters[i]);
                    tap(code);
                    ++sent;
                    owned.tapped[code] = Steady::now();
                }
                roundTrip();
                std::this_thread::sleep_for(kSettle);
                at = end;
            }
        }
        if (!press(right, plan.right)) return TypingResult::focusMoved;
        xcb_flush(connection);
        return xcb_connection_has_error(connection) != 0 ? TypingResult::failed : TypingResult::typed;
    }
};

std::unique_ptr<XcbTextTyping> XcbTextTyping::connect(std::optional<std::string> display, Post post) {
    xcb_connection_t* c = connectDisplay(display);
    if (c == nullptr) return nullptr;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || !xtest->present) {
        xcb_disconnect(c);
        return nullptr;
    }
    auto state = std::make_shared<State>();
    state->owned.connection = c;
    state->connection = c;
    state->root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    state->activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
    state->protocols = internAtom(c, "WM_PROTOCOLS");
    state->ping = internAtom(c, "_NET_WM_PING");
    state->post = std::move(post);
    std::unique_ptr<XcbTextTyping> typing(new XcbTextTyping());
    typing->state_ = std::move(state);
    return typing;
}

XcbTextTyping::~XcbTextTyping() = default;

KeyFocus XcbTextTyping::focus() { return state_->focused(); }

bool XcbTextTyping::typesWith(std::uint32_t keycode) const { return keycode < 256 && state_->used[keycode]; }

void XcbTextTyping::type(TypingPlan plan, std::function<void(TypingResult)> done) {
    // The state outlives the job: its queue, going first, waits for a job in flight.
    State* state = state_.get();
    ++state_->waiting;
    state_->queue.post([state, plan = std::move(plan), done = std::move(done)]() mutable {
        --state->waiting;
        const TypingResult result = state->type(plan);
        state->post([done = std::move(done), result] { done(result); });
        // With no typing after it, the borrowed codes get their empty map back once their last keys are read.
        if (state->waiting > 0 || state->owned.character.empty()) return;
        Steady::time_point last{};
        for (const auto& [code, c] : state->owned.character) last = std::max(last, state->owned.tapped[code]);
        state->awaitRead(state->reader, last);
        if (state->waiting == 0 && xcb_connection_has_error(state->connection) == 0) state->owned.giveBack();
    });
}

}  // namespace orvan

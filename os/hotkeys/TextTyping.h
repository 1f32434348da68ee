#pragma once

// Typing text into whatever app has the keyboard focus, as a person's keys would: a number of BackSpaces, then
// the text in pieces. Before typing, a probe tells whether another client holds the keyboard (a password
// prompt's grab), and then nothing is typed. A plan made for one window is typed only while that window has the
// focus: it is looked at before the BackSpaces and before each piece, and once another window has it nothing more
// is typed. Main thread only; the answer comes on the main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvan {

struct TypingPlan {
    int backspaces = 0;
    std::vector<std::string> pieces;  // UTF-8, each typed as one run
    // The window the keys are meant for (as focusedWindow() names it); 0: whichever has the focus.
    std::uint64_t window = 0;

    bool operator==(const TypingPlan&) const = default;
};

enum class TypingResult {
    typed,
    keyboardHeld,
    failed,
    focusMoved,  // another window than the plan's had the focus: what was left of the plan was not typed
};

class TextTyping {
public:
    virtual ~TextTyping() = default;
    // The window that has the focus now (0 when none is known).
    virtual std::uint64_t focusedWindow() = 0;
    // Types the plan unless the keyboard is held by another client, and while the plan's window has the focus;
    // `done` runs once when it has been sent (or stopped).
    virtual void type(TypingPlan plan, std::function<void(TypingResult)> done) = 0;
    // Whether a synthetic key on `keycode` is one of this typing's own (it types on key codes of its own, and
    // BackSpace).
    virtual bool typesWith(std::uint32_t keycode) const = 0;
};

// Typing a test sees: every plan is kept, and the test answers it.
class SimulatedTextTyping final : public TextTyping {
public:
    std::uint64_t focused = 1;
    // The key codes its keys come back on.
    static constexpr std::uint32_t backSpaceCode = 22;
    static constexpr std::uint32_t textCode = 250;
    struct Request {
        TypingPlan plan;
        std::function<void(TypingResult)> done;
    };
    std::vector<Request> requests;

    std::uint64_t focusedWindow() override { return focused; }
    void type(TypingPlan plan, std::function<void(TypingResult)> done) override {
        requests.push_back({std::move(plan), std::move(done)});
    }
    bool typesWith(std::uint32_t keycode) const override {
        return keycode == backSpaceCode || keycode == textCode;
    }
};

}  // namespace orvan

#pragma once

// Typing text into whatever app has the keyboard focus, as a person's keys would: Left presses, BackSpaces, Left
// or Right presses again, the text in pieces, then Right presses (the caret moves over text that stays). Before typing,
// a probe tells whether another client holds the keyboard (a password prompt's grab), and then nothing is typed. A plan
// made for one focus is typed only while the keys still go there: the focus is looked at before the first key and again
// after every few, and once it has moved nothing more is typed. Main thread only; the answer comes on the main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvan {

// Where the keys go: the window manager's active window and the window that has the server's input focus (a popup
// that takes the keys without becoming the active window changes only the second). 0 where none is known.
struct KeyFocus {
    std::uint64_t window = 0;
    std::uint64_t input = 0;

    bool known() const { return window != 0 || input != 0; }
    bool operator==(const KeyFocus&) const = default;
};

struct TypingPlan {
    int backspaces = 0;
    std::vector<std::string> pieces;  // UTF-8, each typed as one run
    // Where the keys are meant to go (as focus() tells it); unknown: wherever the focus is.
    KeyFocus into;
    // Left presses before the BackSpaces, Left presses after them, and Right presses after the text.
    int leftBefore = 0;
    int leftAfter = 0;
    int right = 0;
    // Right presses after the BackSpaces (and the Left presses after them), before the text.
    int rightAfter = 0;

    bool operator==(const TypingPlan&) const = default;
};

enum class TypingResult {
    typed,
    keyboardHeld,
    failed,
    focusMoved,  // the focus was not the plan's: what was left of the plan was not typed
};

class TextTyping {
public:
    virtual ~TextTyping() = default;
    // Where the keys go now.
    virtual KeyFocus focus() = 0;
    // Types the plan unless the keyboard is held by another client, and while the keys go where the plan says;
    // `done` runs once when it has been sent (or stopped).
    virtual void type(TypingPlan plan, std::function<void(TypingResult)> done) = 0;
    // Whether a synthetic key on `keycode` is one of this typing's own (it types on key codes of its own, and
    // BackSpace, Left and Right).
    virtual bool typesWith(std::uint32_t keycode) const = 0;
};

// Typing a test sees: every plan is kept, and the test answers it.
class SimulatedTextTyping final : public TextTyping {
public:
    KeyFocus focused{1, 1};
    // The key codes its keys come back on.
    static constexpr std::uint32_t backSpaceCode = 22;
    static constexpr std::uint32_t leftCode = 113;
    static constexpr std::uint32_t rightCode = 114;
    static constexpr std::uint32_t textCode = 250;
    struct Request {
        TypingPlan plan;
        std::function<void(TypingResult)> done;
    };
    std::vector<Request> requests;

    KeyFocus focus() override { return focused; }
    void type(TypingPlan plan, std::function<void(TypingResult)> done) override {
        requests.push_back({std::move(plan), std::move(done)});
    }
    bool typesWith(std::uint32_t keycode) const override {
        return keycode == backSpaceCode || keycode == leftCode || keycode == rightCode || keycode == textCode;
    }
};

}  // namespace orvan

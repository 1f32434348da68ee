#pragma once

// The focused field of another app's window on this desktop: the window's process (_NET_WM_PID, else its X
// client's), that process's app on the accessibility bus, and in it the focused node (the app's own answer,
// else a breadth-first search); a password field has the password-text role. The reads run off the main
// thread (the bus's part on the bus's own); a read that goes on past the time limit, counted from the request,
// answers `unknown`, as does an app that is not on the bus.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launcher/tools/readers/AccessibleNode.h"
#include "os/accessibility/FocusedField.h"

namespace orvan {

class AtspiBus;
class Executor;

class DesktopFocusedFieldReader final : public FocusedFieldReader {
public:
    using Post = std::function<void(std::function<void()>)>;
    static constexpr std::chrono::milliseconds kTimeLimit{500};
    // The most nodes searched when the app cannot find its focused node itself.
    static constexpr int kMaxNodes = 400;

    struct Options {
        Post post;                           // hands the answers to the owner's thread
        std::optional<std::string> display;  // nullopt: $DISPLAY
        Executor* work = nullptr;            // where the reads run; default the blocking executor
        AtspiBus* bus = nullptr;             // default the process's
    };

    explicit DesktopFocusedFieldReader(Options options);
    ~DesktopFocusedFieldReader() override;

    void read(std::uint64_t window, std::function<void(FocusedField)> done) override;

    struct Desktop;

private:
    Options options_;
    std::shared_ptr<Desktop> desktop_;
};

// The focused field in an app's accessible tree: the node the app itself names as focused, else the first
// focused node breadth-first within `maxNodes`; password when that node has the password-text role. Unknown
// when no focused node is found, or when `expired` says the time is up (asked before each node).
FocusedField focusedFieldOf(const AccessibleNode& app, int maxNodes, const std::function<bool()>& expired);

}  // namespace orvan

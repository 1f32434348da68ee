#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orvan {

// The X11 primary selection (what is highlighted in any app) read as UTF-8 text over an xcb connection of
// its own. Blocking: call it off the main thread. One read at a time (calls wait for each other).
class XcbPrimarySelection {
public:
    // The most a read takes, and the largest text it accepts: a bigger one reads as none.
    static constexpr std::chrono::milliseconds kTimeLimit{1000};
    static constexpr std::size_t kMaxBytes = 20u * 1024 * 1024;

    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers. Blocks.
    static std::unique_ptr<XcbPrimarySelection> connect(const std::optional<std::string>& display);
    ~XcbPrimarySelection();

    // The process that owns the selection (through X-Resource), when one does and the server tells.
    std::optional<std::int32_t> ownerProcess();

    // The selection's text when its owner is the process `pid` (any owner when none is given); none when
    // there is no owner, another process owns it, the owner does not answer within kTimeLimit, offers no
    // text, or sends more than kMaxBytes or in pieces (INCR). Bytes that are not UTF-8 are replaced.
    std::optional<std::string> text(std::optional<std::int32_t> pid);

    struct State;

private:
    explicit XcbPrimarySelection(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orvan

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/x11/DesktopWindows.h"

namespace orvan {

// The desktop's windows over the process's shared xcb connection (XcbEventReader::connectShared). Reads
// pipeline their requests (one round trip's wait for all the windows' properties); the watch reads the root
// window's property changes on that connection's thread. Pictures come from XComposite (the frame's
// off-screen pixmap) when a compositing manager runs.
class XcbDesktopWindows final : public DesktopWindows {
public:
    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers. Blocks.
    static std::unique_ptr<XcbDesktopWindows> connect(const std::optional<std::string>& display);
    ~XcbDesktopWindows() override;

    DesktopState read() override;
    std::optional<std::uint32_t> activeWindow() override;
    void requestActive(std::uint32_t window, std::optional<std::uint32_t> time) override;
    void restore(std::uint32_t window) override;
    std::optional<WindowPicture> picture(std::uint32_t window, int maxWidth, int maxHeight) override;
    std::optional<WindowPicture> icon(std::uint32_t window, int size) override;
    void watch(ChangeHandler handler) override;

    struct State;

private:
    explicit XcbDesktopWindows(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orvan

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "windows/scene/FrontApp.h"

namespace orvan {

// Activations on an X11 desktop: the window manager's _NET_ACTIVE_WINDOW property of the root window
// (EWMH), watched on the process's shared X connection and its thread. The active window's application is
// read from its _NET_WM_PID and WM_CLASS; a window without a process id reports nullopt. The managed windows
// (_NET_CLIENT_LIST) are reported each time their list changes. Reports go through `post` to the main thread.
class FrontAppX11Source final : public ActivationSource {
public:
    using Post = std::function<void(std::function<void()>)>;

    // Connects to `display` (nullopt: $DISPLAY); nullptr when no X server answers.
    static std::unique_ptr<FrontAppX11Source> connect(std::optional<std::string> display, Post post);
    ~FrontAppX11Source() override;

    void watch(Handler handler) override;
    void watchWindows(WindowsHandler handler) override;

    struct State;

private:
    explicit FrontAppX11Source(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orvan

#include "windows/scene/FrontApp.h"

#include <unistd.h>

#include <algorithm>

#include "base/UUID.h"
#include "base/async/RunLoop.h"

namespace orvan {

ActivationSource::~ActivationSource() = default;
RaisableWindow::~RaisableWindow() = default;

FrontApp::FrontApp(ActivationSource& source, std::int64_t ownProcessID, RunLoop& loop)
    : source_(source), ownProcessID_(ownProcessID), loop_(loop) {}

FrontApp& FrontApp::shared() {
    static std::unique_ptr<ActivationSource> source =
        makeSystemActivationSource([](std::function<void()> fn) { RunLoop::main().post(std::move(fn)); });
    static FrontApp app(*source, ::getpid(), RunLoop::main());
    return app;
}

void FrontApp::start() {
    if (started_) return;
    started_ = true;
    source_.watch([this, alive = std::weak_ptr<bool>(alive_)](std::optional<RunningApplication> activated) {
        if (!activated || activated->processID == ownProcessID_) return;
        loop_.post([this, alive, app = std::move(*activated)]() mutable {
            if (alive.lock()) last_ = std::move(app);
        });
    });
    source_.watchWindows([this, alive = std::weak_ptr<bool>(alive_)](std::vector<std::uint32_t> windows) {
        loop_.post([this, alive, windows = std::move(windows)]() mutable {
            if (alive.lock()) listWindows(std::move(windows));
        });
    });
}

void FrontApp::listWindows(std::vector<std::uint32_t> windows) {
    std::sort(windows.begin(), windows.end());
    const bool someClosed = listed_ && std::any_of(listed_->begin(), listed_->end(), [&](std::uint32_t window) {
                                return !std::binary_search(windows.begin(), windows.end(), window);
                            });
    listed_ = std::move(windows);
    const bool lastClosed = last_ && last_->window != 0 && closed(last_->window);
    if (lastClosed) last_.reset();
    if (someClosed || lastClosed) windowsClosed_.notify();
}

bool FrontApp::closed(std::uint32_t window) const {
    return listed_ && !std::binary_search(listed_->begin(), listed_->end(), window);
}

namespace {
// The token of the latest raise; a raise's second pass acts only while it is still the latest.
UUID& latestRaise() {
    static UUID token = UUID::random();
    return token;
}
}  // namespace

void bringWindowToFront(std::shared_ptr<RaisableWindow> window, const std::function<void()>& place, RunLoop& loop) {
    const UUID token = UUID::random();
    latestRaise() = token;
    if (window->isMinimized()) window->restoreFromMinimized();
    if (place) place();
    window->makeKeyAndOrderFront();
    window->activateApplication();
    loop.post([window = std::move(window), token] {
        if (!window->exists() || latestRaise() != token || !window->isVisible()) return;
        window->makeKeyAndOrderFront();
        window->activateApplication();
    });
}

}  // namespace orvan

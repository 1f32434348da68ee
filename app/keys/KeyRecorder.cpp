#include "app/keys/KeyRecorder.h"

#include "os/hotkeys/GlobalShortcuts.h"

namespace orvan {

KeyRecorder::KeyRecorder(GlobalShortcuts& shortcuts, MonitorInstaller installMonitor, std::function<bool()> judgeable)
    : shortcuts_(shortcuts), installMonitor_(std::move(installMonitor)), judgeable_(std::move(judgeable)) {}

KeyRecorder::~KeyRecorder() {
    *self_ = nullptr;
    monitor_.reset();
}

void KeyRecorder::start(std::string identifier, Handler handler) {
    stop();
    recording_ = std::move(identifier);
    problem_.reset();
    handler_ = handler;
    shortcuts_.setEnabled(false);
    std::weak_ptr<KeyRecorder*> weak = self_;
    monitor_ = installMonitor_([weak, handler = std::move(handler)](const Shortcut& pressed) {
        auto self = weak.lock();
        if (!self || *self == nullptr) return false;  // the recorder is gone: the key goes on
        return (*self)->keyDown(pressed, handler);
    });
    changes_.notify();
}

void KeyRecorder::stop() {
    // Dropping the handle removes the monitor. Keep the handler alive until this returns: stop() may be
    // called from inside the monitor.
    std::shared_ptr<void> removed = std::move(monitor_);
    monitor_.reset();
    handler_ = nullptr;
    kept_.reset();
    recording_.reset();
    shortcuts_.setEnabled(true);
    changes_.notify();
}

bool KeyRecorder::keyDown(const Shortcut& pressed, const Handler& handler) {
    if (pressed.key != Shortcut::escapeKey && judgeable_ && !judgeable_()) {
        kept_ = pressed;
        return true;  // swallowed like any recorded key; judged once it can be
    }
    judge(pressed, handler);
    return true;  // neither Escape nor the recorded key reaches a window
}

void KeyRecorder::judgeKept() {
    if (!kept_ || !recording_ || !handler_ || (judgeable_ && !judgeable_())) return;
    const Shortcut pressed = *kept_;
    Handler handler = handler_;
    judge(pressed, handler);
}

void KeyRecorder::judge(const Shortcut& pressed, const Handler& handler) {
    if (pressed.key != Shortcut::escapeKey) {
        Handler keep = handler;  // stop() below drops the monitor that holds the handler
        problem_ = keep(pressed);
    }
    stop();
}

}  // namespace orvan

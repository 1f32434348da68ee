#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "os/hotkeys/Shortcut.h"

namespace orvan {

class GlobalShortcuts;

// Records the next key pressed in the app for one settings row at a time. The row's handler judges the key,
// stores it where it belongs and returns a refusal text or nothing. While a recording runs the global
// shortcuts are off, so the current launcher key can be recorded without opening the launcher. Main thread
// only.
class KeyRecorder {
public:
    // Sees the app's key presses: returns true to swallow one. The handle keeps the monitor installed; nullptr
    // when it could not be installed.
    using KeyDown = std::function<bool(const Shortcut&)>;
    using MonitorInstaller = std::function<std::shared_ptr<void>(KeyDown)>;
    using Handler = std::function<std::optional<std::string>(const Shortcut&)>;

    // While `judgeable` answers false (what the handlers check a key against is still being read), a key
    // pressed is kept and swallowed, the recording runs on, and judgeKept() hands the last one kept to the
    // handler. Escape ends the recording at once all the same.
    KeyRecorder(GlobalShortcuts& shortcuts, MonitorInstaller installMonitor, std::function<bool()> judgeable = {});
    ~KeyRecorder();
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;

    // The row waiting for a key.
    const std::optional<std::string>& recording() const { return recording_; }
    // The last handler's refusal; cleared by an accepted key, by Escape and by each start.
    const std::optional<std::string>& problem() const { return problem_; }

    // Ends any running recording (its handler is never called), then records the next key for `identifier`.
    void start(std::string identifier, Handler handler);
    // Ends a running recording without a key; harmless when none runs. Leaves the refusal visible.
    void stop();
    // Judges the key kept while the handler could not, if the recording still runs and judgeable() now holds.
    void judgeKept();

    const Observable& changes() const { return changes_; }

private:
    bool keyDown(const Shortcut& pressed, const Handler& handler);
    void judge(const Shortcut& pressed, const Handler& handler);

    GlobalShortcuts& shortcuts_;
    MonitorInstaller installMonitor_;
    std::function<bool()> judgeable_;
    Handler handler_;                // the running recording's
    std::optional<Shortcut> kept_;  // pressed before it could be judged
    std::optional<std::string> recording_;
    std::optional<std::string> problem_;
    std::shared_ptr<void> monitor_;
    Observable changes_;
    // The monitor reaches the recorder only through this: once the recorder is gone, keys pass.
    std::shared_ptr<KeyRecorder*> self_ = std::make_shared<KeyRecorder*>(this);
};

}  // namespace orvan

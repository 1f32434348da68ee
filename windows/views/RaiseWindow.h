#pragma once

#include <functional>

class QWidget;

namespace orvan {

class RunLoop;

// Raises one of the app's own windows (the settings window, the launcher panel): restores it when minimized,
// runs `place` to position it, shows it in front and active, and does so once more after the current event
// unless a newer raise came in meanwhile or the window has gone or been hidden. The second pass is posted to
// `loop` (the main run loop in the app).
void bringWindowToFront(QWidget* window, const std::function<void()>& place, RunLoop& loop);

}  // namespace orvan

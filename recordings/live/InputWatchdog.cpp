/*
 * Measures silence from the last buffer, or from the start if none came, and compares it with the
 * limit of the current stage; reaching a limit exactly is enough.
 */
#include "recordings/live/InputWatchdog.h"

#include <algorithm>

namespace orvan {

InputWatchdog::Action InputWatchdog::check(double at) {
    if (!since) return Action::none;
    const double silence = at - lastBuffer.value_or(*since);
    if (!restarted) {
        const double allowed = lastBuffer ? restartAfter : std::max(restartAfter, firstBufferAfter);
        if (allowed <= silence) {
            restarted = true;
            return Action::restart;
        }
        return Action::none;
    }
    if (giveUpAfter <= silence) {
        // Makes giveUp come once: later checks return none until started() is called again.
        since.reset();
        return Action::giveUp;
    }
    return Action::none;
}

}  // namespace orvan

/*
 * Decides whether the paste must still wait and what focus to restore.
 */
#include "launcher/foundation/LauncherRules.h"

namespace orvan {

bool ConfirmKeyRelease::waiting(const std::function<bool(std::uint16_t)>& down, double waited, double limit) {
    // The negated form makes a NaN `waited` end the wait too.
    if (!(waited < limit)) return false;
    if (!down) return false;
    return down(keys[0]) || down(keys[1]);
}

FocusRestore::Plan FocusRestore::plan(bool sameElement, std::optional<bool> sameSelection, bool hasSelection) {
    // Nullopt == false is false, so an unreadable selection is not re-applied.
    if (sameElement) return Plan{false, hasSelection && sameSelection == false};
    return Plan{true, hasSelection};
}

}  // namespace orvan

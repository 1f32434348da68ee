/*
 * Turns appearance changes into calls posted to the main executor. The posted call holds the
 * callback weakly, so one still queued when the follower is destroyed does nothing.
 */
#include "ui/design/AppearanceFollower.h"

#include "base/async/Executor.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

AppearanceFollower::AppearanceFollower(Executor& main, Callback callback)
    : callback_(std::make_shared<Callback>(std::move(callback))) {
    observation_ =
        ui::effectiveAppearanceChanges().observe([main = main.ref(), weak = std::weak_ptr<Callback>(callback_)] {
            main.post([weak] {
                // The lock keeps the callback alive while it runs.
                if (std::shared_ptr<Callback> callback = weak.lock()) (*callback)(AppearanceSettings::currentScheme());
            });
        });
}

AppearanceFollower::~AppearanceFollower() = default;

}  // namespace orvan

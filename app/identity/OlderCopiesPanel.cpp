#include "app/identity/OlderCopiesPanel.h"

#include "base/async/Sleep.h"
#include "launcher/foundation/IdentityMove.h"
#include "os/log/Log.h"

namespace orvan {

OlderCopiesPanel::OlderCopiesPanel(UserDefaults& defaults, Clock& clock, Executor& mainLoop, Platform platform,
                                   std::function<void()> nextPass)
    : defaults_(defaults),
      clock_(clock),
      platform_(std::move(platform)),
      nextPass_(std::move(nextPass)),
      tasks_(mainLoop) {}

void OlderCopiesPanel::open(std::vector<std::filesystem::path> copies) {
    shown_ = true;
    platform_.present(std::move(copies));
}

void OlderCopiesPanel::answer(std::vector<std::filesystem::path> copies, bool remove) {
    shown_ = false;
    platform_.present(std::nullopt);
    // The step is finished before the move is tried: a failed or partial move is not offered again.
    IdentityMove::finish(IdentityMove::Step::copies, defaults_);
    if (!remove) {
        nextPass_();
        return;
    }
    platform_.askRunningToQuit(copies);
    tasks_.spawn(moveOlderCopiesToTrash(std::move(copies)));
}

Task<void> OlderCopiesPanel::moveOlderCopiesToTrash(std::vector<std::filesystem::path> copies) {
    try {  // a catch of its own: a cancelled wait moves the copies at once
        // Give the copies just asked to quit a moment to go.
        co_await sleepFor(clock_, std::chrono::seconds(2), ClockKind::continuous);
    } catch (const CancellationError&) {}
    const std::size_t asked = copies.size();
    const TrashResult result = co_await platform_.moveToTrash(std::move(copies));
    const std::string error = result.error ? ": " + *result.error : std::string();
    log::identity().notice("identity move: %{public}ld of %{public}ld old copies removed%{public}s",
                           static_cast<long>(result.moved), static_cast<long>(asked), error);
    nextPass_();
}

}  // namespace orvan

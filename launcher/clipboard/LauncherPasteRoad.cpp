#include "launcher/clipboard/LauncherPasteRoad.h"

#include "launcher/panel/AppState.h"
#include "launcher/panel/InsertRoad.h"
#include "launcher/panel/LauncherDesktop.h"

namespace orvan {

LauncherPasteRoad::LauncherPasteRoad(std::shared_ptr<AppState> state, std::shared_ptr<InsertRoad> road,
                                     LauncherDesktop& desktop)
    : state_(std::move(state)), road_(std::move(road)), desktop_(desktop) {}

LauncherPasteRoad::~LauncherPasteRoad() = default;

std::uint64_t LauncherPasteRoad::sessionTick() const { return static_cast<std::uint64_t>(state_->sessionTick()); }

void LauncherPasteRoad::hidePanel() {
    if (LauncherPanelActions* panel = state_->panel()) panel->hide();
}

bool LauncherPasteRoad::trusted() const { return state_->accessibilityTrusted(); }

bool LauncherPasteRoad::canPasteInto(const RunningApplication& app) const {
    return !desktop_.isTerminated(app) && app.processID != desktop_.ownProcessID();
}

Task<bool> LauncherPasteRoad::pasteIntoTarget(RunningApplication app, std::optional<FocusSnapshot> focus,
                                              std::int64_t changeCount) {
    return road_->pasteInScope(std::move(app), std::move(focus), changeCount);
}

void LauncherPasteRoad::returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) {
    road_->returnFocus(std::move(app), std::move(focus));
}

}  // namespace orvan

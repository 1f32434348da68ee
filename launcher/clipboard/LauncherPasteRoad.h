#pragma once

// The clipboard history's paste over the launcher: the panel's session tick and hiding, whether keys may be
// typed into other apps, and the insert road's paste into the app the launcher was opened over (its focus put
// back, the confirm key let go, the paste keys that app expects). Main thread only.

#include <memory>

#include "launcher/clipboard/ClipboardHistoryModel.h"

namespace orvan {

class AppState;
class InsertRoad;
class LauncherDesktop;

class LauncherPasteRoad final : public ClipboardPasteRoad {
public:
    LauncherPasteRoad(std::shared_ptr<AppState> state, std::shared_ptr<InsertRoad> road, LauncherDesktop& desktop);
    ~LauncherPasteRoad() override;

    std::uint64_t sessionTick() const override;
    void hidePanel() override;
    bool trusted() const override;
    bool canPasteInto(const RunningApplication& app) const override;
    Task<bool> pasteIntoTarget(RunningApplication app, std::optional<FocusSnapshot> focus,
                               std::int64_t changeCount) override;
    void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) override;

private:
    std::shared_ptr<AppState> state_;
    std::shared_ptr<InsertRoad> road_;
    LauncherDesktop& desktop_;
};

}  // namespace orvan

/*
 * Changes state only through the three setters, which return early on an equal value, so observers
 * hear of real changes alone and one operation may notify several times or not at all. The scene
 * is locked afresh for each use and never kept.
 */
#include "windows/scene/MainNavigation.h"

#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

void MainNavigation::setSection(Section section) {
    if (section == section_) return;
    section_ = section;
    changes_.notify();
}

void MainNavigation::setPage(Page page) {
    if (page == page_) return;
    page_ = page;
    changes_.notify();
}

void MainNavigation::setOverlay(std::optional<Overlay> overlay) {
    if (overlay == overlay_) return;
    overlay_ = overlay;
    // Dropped before the notification, so a view made in answer to it cannot take what was typed
    // in the previous dialog.
    dialogState_.reset();
    changes_.notify();
}

void MainNavigation::bringForward() {
    if (auto scene = scene_.lock()) scene->bringForward();
}

void MainNavigation::open(Page page) {
    setSection(Section::recordings);
    setPage(page);
    bringForward();
}

void MainNavigation::present(Overlay overlay) {
    setSection(Section::recordings);
    setOverlay(overlay);
    bringForward();
}

void MainNavigation::show(Section section) {
    setOverlay(std::nullopt);
    setSection(section);
    bringForward();
}

void MainNavigation::showRecentlyDeleted() {
    setOverlay(std::nullopt);
    setSection(Section::recentlyDeleted);
    if (auto scene = scene_.lock()) scene->sidebar().filterRecentlyDeleted();
    bringForward();
}

void MainNavigation::openCanvas(const std::optional<std::string>& canvasID) {
    setOverlay(std::nullopt);
    auto scene = scene_.lock();
    // Without a scene the dialog is cleared and the section stays. With one, showCanvas() selects
    // the section and brings the window forward.
    if (!scene) return;
    if (canvasID) {
        scene->canvas().showCanvas({{"view", "canvas"}, {"canvasId", *canvasID}});
    } else {
        scene->canvas().showCanvas({{"view", "home"}, {"tab", "library"}});
    }
}

}  // namespace orvan

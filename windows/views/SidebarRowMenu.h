#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windows/views/SidebarFilterMenu.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

class WindowScene;

// What showing a library item does after it is shown.
enum class ItemAction { share, publish, exportItem, open };

// The menu of one library item in a window: open it in a window of its own, rename, pin, share, copy its
// link, the kind's own entries, archive and delete. The menu holds a copy of the item as its row was built,
// so "Pin" and "Archive" do the opposite of what the row showed. Main thread only; the service calls run
// as tasks on the main loop that nothing waits for.
class SidebarRowMenu {
public:
    SidebarRowMenu(LibraryItem item, WindowScene& scene, SidebarServices services);

    std::vector<MenuEntry> entries();

    // Each entry's operation.
    void openInNewWindow(std::optional<ScreenPoint> at = std::nullopt);
    void promptRename();
    void togglePinned();
    void share() { goTo(ItemAction::share); }
    void copyLink();
    void duplicate();
    void publish() { goTo(ItemAction::publish); }
    void exportItem() { goTo(ItemAction::exportItem); }
    void chatAbout();
    void toggleArchived();
    void requestDelete();
    // Shows the item in the menu's window, then performs the action.
    void goTo(ItemAction action);

    const LibraryItem& item() const { return item_; }
    // The row now shows the item as it is now.
    void setItem(LibraryItem item) { item_ = std::move(item); }

private:
    LibraryItem item_;
    WindowScene& scene_;
    SidebarServices services_;
};

// Shows the chat session in the scene's window: the chat section, no overlay, the chat list reloaded (a failed
// reload is the list's own problem) and the session opened from it. A window gone meanwhile opens nothing.
Task<void> showChatSession(std::string sessionID, std::weak_ptr<WindowScene> scene, SidebarChats& chats);

// "orvan://" + the kind word + "/" + the id as stored.
std::string itemLink(const LibraryItem& item);

// Shows the item in the scene's window (the row's click, the Recently deleted page) and performs the action.
void goTo(const LibraryItem& item, WindowScene& scene, ItemAction action, const SidebarServices& services);

// Shows the item in a window of its own: the window that shows it already, or a new one near the point.
// A recording whose id is no UUID does nothing.
void openInNewWindow(const LibraryItem& item, std::optional<ScreenPoint> at, const SidebarServices& services);

}  // namespace orvan

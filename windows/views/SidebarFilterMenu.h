#pragma once

#include <functional>
#include <string>
#include <vector>

#include "windows/scene/LibraryRecords.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

class WindowScene;

// A menu as the views build it: toggles with check marks, plain buttons and dividers, and submenus.
struct MenuEntry {
    enum class Kind { toggle, button, divider };
    Kind kind = Kind::button;
    std::string title;
    bool on = false;           // a toggle's check mark
    bool destructive = false;  // drawn as a destructive entry
    std::string shortcut;      // key text ("cmd+shift+N"), empty for none
    std::function<void()> action;
    std::vector<MenuEntry> submenu;  // a button with entries opens them as a submenu

    static MenuEntry divider() { return {Kind::divider, {}, false, false, {}, {}, {}}; }
};

// The library list's filter menu: which kinds, states and recency it shows, how it is grouped and sorted.
// The filter lives in the window's sidebar state and is stored after every change. Main thread only.
class SidebarFilterMenu {
public:
    SidebarFilterMenu(WindowScene& scene, SidebarServices services);

    // Built from the filter and the library's counts as they are now.
    std::vector<MenuEntry> entries();
    // The button's icon takes the accent colour once anything but the kind is narrowed or rearranged.
    bool accented() const;

    void setKinds(LibraryFilter::Kinds kinds);
    void togglePublishedOnly();
    void toggleWithFolder();
    // Also moves the window in or out of Recently deleted and reloads the library.
    void setStatus(LibraryFilter::Status status);
    void setActivity(LibraryFilter::Activity activity);
    void setGrouping(LibraryFilter::Grouping grouping);
    void setSorting(LibraryFilter::Sorting sorting);
    void resetToDefaults();

private:
    void save(const std::function<void(LibraryFilter&)>& change);

    WindowScene& scene_;
    SidebarServices services_;
};

// Sets the filter's kinds and moves the window to that kind: the recordings home, the canvas home, a new
// chat, or (for all) out of Recently deleted.
void selectKind(LibraryFilter::Kinds kinds, WindowScene& scene, SidebarChats& chats);

// The title of a status, and of its menu entry with the count.
std::string statusName(LibraryFilter::Status status);

}  // namespace orvan

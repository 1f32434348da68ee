#pragma once

// The main windows as a recording's page reaches them: the link offered to other devices, the sidebar's menu
// of a library item and a chat session shown as the sidebar shows it ("Chat about this"). The windows' module
// is made after the recordings and plugs this in when it is made. Main thread only.

#include <string>

class QMenu;

namespace orvan {

class WindowScene;
struct LibraryItem;

class RecordingsWindows {
public:
    virtual ~RecordingsWindows() = default;

    // Offers the scene's handoff link to the person's other devices.
    virtual void offerHandoff(WindowScene& scene) = 0;
    // Fills `menu` with the sidebar's menu of `item` in `scene`.
    virtual void fillRowMenu(const LibraryItem& item, WindowScene& scene, QMenu& menu) = 0;
    // Reloads the chat list and opens the session in `scene`.
    virtual void showChatSession(WindowScene& scene, const std::string& sessionID) = 0;
};

}  // namespace orvan

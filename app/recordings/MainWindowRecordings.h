#pragma once

// This computer's recordings as the main windows read them: the sidebars' live row and chats about a recording,
// and the title of a window that shows a recording's page, with a notice at each change of the recordings (the
// windows take their titles again). Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/UUID.h"

namespace orvan {

class SidebarRecordings;

class MainWindowRecordings {
public:
    virtual ~MainWindowRecordings() = default;

    virtual SidebarRecordings& sidebar() = 0;
    // The title of the first of this computer's recordings whose id or server id is the UUID, else of the
    // account's recording of that id as the service lists it.
    virtual std::optional<std::string> titleOf(const UUID& id) const = 0;
    // Told when a title titleOf gives may have changed.
    [[nodiscard]] virtual Observable::Subscription observeRecordings(std::function<void()> callback) = 0;
    // What the sign-in window says of a recording the end of access cut short; none when none waits.
    virtual std::optional<std::string> signInNote() const = 0;
    // "Record" from a window of the app that is no main window: in the default place's window, the recorder while
    // a capture runs, else the new-recording sheet.
    virtual void record() = 0;
};

}  // namespace orvan

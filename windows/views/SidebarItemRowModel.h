#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/async/Clock.h"
#include "core/jobs/JobManager.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

class CopyTable;
class WindowScene;

// The rules of one row of the sidebar's library list, apart from its drawing.
namespace SidebarItemRowModel {

// The kind's symbol, shown while the list mixes kinds.
std::string_view kindSymbol(LibraryItem::Kind kind);

// The row's activity badge text, or none: for a chat this machine's unfinished jobs and its running
// operation; for a canvas or recording only what the service reports. Without a copy table the status-text
// key itself is the text.
std::optional<std::string> badge(const LibraryItem& item, const JobGroups& jobs, WallTime now, const CopyTable* table);
// The same now, on the services' clock, in the shared status-text table.
std::optional<std::string> badge(const LibraryItem& item, const JobGroups& jobs, const SidebarServices& services);

// Whether the row's window shows its item now. A recording made here is matched under its service id and
// under its local id.
bool selected(const LibraryItem& item, WindowScene& scene, const SidebarRecordings* recordings);

}  // namespace SidebarItemRowModel

// Where the pointer is and whether its primary button is held.
struct PointerState {
    bool primaryPressed = false;
    ScreenPoint location;
};

// The one drag-out watch of the process: after a row is dragged, it polls the pointer every 25 ms for at
// most 120 s; when the button comes up outside every window of the app, the item opens in a window of its
// own at that point. A new drag cancels the running watch.
class DragOutWatch {
public:
    static constexpr Duration pollInterval = std::chrono::milliseconds(25);
    static constexpr Duration limit = std::chrono::seconds(120);

    struct Probe {
        std::function<PointerState()> pointer;
        // True when the point lies in a visible, titled window of the app.
        std::function<bool(ScreenPoint)> overAppWindow;
    };

    static void start(LibraryItem item, SidebarServices services, Probe probe, Clock& clock, RunLoop& loop);
    static void cancel();
    static bool running();
};

}  // namespace orvan

/*
 * Defines the virtual destructors of the sidebar's abstract services, which a derived class's
 * destructor calls.
 */
#include "windows/views/SidebarServices.h"

namespace orvan {

SidebarLibrary::~SidebarLibrary() = default;
SidebarChats::~SidebarChats() = default;
SidebarRecordings::~SidebarRecordings() = default;
SidebarUpdates::~SidebarUpdates() = default;
SidebarDiscover::~SidebarDiscover() = default;

}  // namespace orvan

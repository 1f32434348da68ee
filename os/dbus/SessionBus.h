#pragma once

// The session bus of the person's desktop, as libdbus clients in this process reach it.

#include <optional>
#include <string>

namespace orvan {

// The session bus's address, without ever starting a bus: the environment's address, else the per-user bus
// socket in the runtime folder. An address that asks libdbus to autolaunch a bus counts as none.
std::optional<std::string> sessionBusAddress();

}  // namespace orvan

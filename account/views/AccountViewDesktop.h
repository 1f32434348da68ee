#pragma once

// This computer's name as the system shows it, for the account's views in the running app.

#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"

namespace orvan {

// This computer's name: the pretty host name of /etc/machine-info, else the host name; none when neither
// is set.
std::optional<std::string> thisComputerName();

// The PRETTY_HOSTNAME value of a machine-info text (shell-style assignments, the value optionally quoted);
// none when absent or empty.
std::optional<std::string> prettyHostName(std::string_view machineInfo);

}  // namespace orvan

#pragma once

// The desktop facilities the account's views use in the running app: opening an address in the person's
// default browser, and this computer's name as the system shows it.

#include <optional>
#include <string>
#include <string_view>

#include "base/URL.h"

namespace orvan {

// Opens the address in the default browser; the result is not looked at.
void openInBrowser(const URL& address);

// This computer's name: the pretty host name of /etc/machine-info, else the host name; none when neither
// is set.
std::optional<std::string> thisComputerName();

// The PRETTY_HOSTNAME value of a machine-info text (shell-style assignments, the value optionally quoted);
// none when absent or empty.
std::optional<std::string> prettyHostName(std::string_view machineInfo);

}  // namespace orvan

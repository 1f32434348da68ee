#pragma once

// The build time as the tray menu and the log write it, from Qt's own locale tables and the system's time
// zone files (no ICU formatter, whose data a start would otherwise load).

#include <string>
#include <string_view>

#include "base/Time.h"

namespace orvan {

// The time in the locale's abbreviated date ("Jan 2, 2026") and short time ("3:04 AM") styles, in `timeZone`
// (an IANA zone id such as "UTC" or "Europe/Berlin"; an unknown id reads as UTC). `locale` is a locale id as
// currentLocaleIdentifier() gives it ("de_DE", "en_US_POSIX"); a variant after the region is not consulted.
std::string formatBuildTime(TimePoint time, std::string_view timeZone, std::string_view locale);

// This build's stamp as a line (the tray menu's and the About panel's), in $TZ (else UTC) and the current locale.
std::string currentBuildLine();

}  // namespace orvan

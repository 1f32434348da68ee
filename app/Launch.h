#pragma once

#include <filesystem>
#include <string_view>

#include "launcher/foundation/BuildStamp.h"
#include "launcher/foundation/OrvanEnvironment.h"

namespace orvan {

// Writes the first line of every launch to the app log: "Orvan <stamp> UTC, <environment>, from <bundle
// path>", the stamp rendered in UTC and the given locale.
void logBuildLine(const BuildStamp& stamp, OrvanEnvironment environment, const std::filesystem::path& bundlePath,
                  std::string_view locale);

// The same for this build: BuildStamp::current(), OrvanEnvironment::current(), the main bundle's path and the
// process's current locale.
void logBuildLine();

}  // namespace orvan

#pragma once

#include <string>

namespace orvan {

class Bundle;

// The build's stamp as the first log line shows it: "<version> (<build>) · <commit>", followed by
// " · built <time>" when the build time is known.
std::string launchBuildStamp(const Bundle& bundle);

// The environment the build talks to: the bundle's "OrvanEnvironment" when it is one of "production",
// "staging" or "local", else "staging".
std::string launchEnvironment(const Bundle& bundle);

// Writes the first line of every launch: "Orvan <stamp> UTC, <environment>, from <bundle path>".
void logBuildLine();

}  // namespace orvan

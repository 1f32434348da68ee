/*
 * Builds the launch line from values passed in; the overload without arguments gathers those of
 * the running build and forwards them, so both share one format.
 */
#include "app/Launch.h"

#include "os/bundle/Bundle.h"
#include "os/log/Log.h"

namespace orvan {

void logBuildLine(const BuildStamp& stamp, OrvanEnvironment environment, const std::filesystem::path& bundlePath,
                  std::string_view locale) {
    log::app().notice("Orvan %{public}s UTC, %{public}s, from %{public}s", stamp.line("UTC", locale),
                      environment.rawValue(), bundlePath.string());
}

void logBuildLine() {
    logBuildLine(BuildStamp::current(), OrvanEnvironment::current(), Bundle::main().bundlePath(),
                 currentLocaleIdentifier());
}

}  // namespace orvan

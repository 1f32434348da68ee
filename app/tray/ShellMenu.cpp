#include "app/tray/ShellMenu.h"

#include <cstdlib>

#include "launcher/foundation/BuildStamp.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

ShellMenu::ShellMenu(ServiceGaps& gaps, UserDefaults& defaults, Commands commands)
    : gaps_(gaps), defaults_(defaults), commands_(std::move(commands)) {}

bool ShellMenu::handoffTestEnabled() const { return defaults_.boolValue("OrvanHandoffTest").value_or(false); }

std::string ShellMenu::currentBuildLine() {
    const char* zone = std::getenv("TZ");
    return BuildStamp::current().line(zone != nullptr && *zone != '\0' ? zone : "UTC", currentLocaleIdentifier());
}

bool ShellMenu::isProduction() const { return OrvanEnvironment::current().value() == OrvanEnvironment::production; }

}  // namespace orvan

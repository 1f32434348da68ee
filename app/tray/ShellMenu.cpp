#include "app/tray/ShellMenu.h"

#include <cstdlib>

#include "launcher/foundation/BuildStamp.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

ShellMenu::ShellMenu(UnavailableServices& missing, std::function<void()> quit, WindowCommands windows)
    : missing_(missing), windows_(std::move(windows)), quit_(std::move(quit)) {}

bool ShellMenu::handoffTestEnabled() const {
    return UserDefaults::standard().boolValue("OrvanHandoffTest").value_or(false);
}

std::string ShellMenu::currentBuildLine() {
    const char* zone = std::getenv("TZ");
    return BuildStamp::current().line(zone != nullptr && *zone != '\0' ? zone : "UTC", currentLocaleIdentifier());
}

bool ShellMenu::isProduction() const { return OrvanEnvironment::current().value() == OrvanEnvironment::production; }

}  // namespace orvan

/*
 * Gives each status its name and its logged number, and builds the one login item that the whole
 * process shares.
 */
#include "os/loginitem/LoginItemService.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "os/loginitem/AutostartLoginItem.h"

namespace orvan {

std::string_view toString(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::enabled: return "enabled";
        case LoginItemStatus::requiresApproval: return "requiresApproval";
        case LoginItemStatus::notRegistered: return "notRegistered";
        case LoginItemStatus::notFound: return "notFound";
    }
    // Reached just by a value outside the enum; with no default case, compilers can warn about an
    // enumerator that was forgotten.
    return "notFound";
}

// A cast would not do: enabled is declared first and would give 0 instead of 1.
long rawValue(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::notRegistered: return 0;
        case LoginItemStatus::enabled: return 1;
        case LoginItemStatus::requiresApproval: return 2;
        case LoginItemStatus::notFound: return 3;
    }
    return 3;
}

LoginItemService::~LoginItemService() = default;

std::shared_ptr<LoginItemService> makeSystemLoginItemService() {
    static std::once_flag once;
    static std::shared_ptr<LoginItemService> service;
    // Threads that race for the first call wait here until the instance exists.
    std::call_once(once, [] {
        std::error_code error;
        std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
        // With an empty path the item can still be built, and its status is then notFound.
        if (error) executable.clear();
        service = std::make_shared<AutostartLoginItem>(AutostartLoginItem::Configuration{
            "ai.tallwick.orvan", "Orvan", std::move(executable), AutostartLoginItem::defaultAutostartFolder(),
            std::string(loginStartArgument)});
    });
    return service;
}

}  // namespace orvan

/*
 * Builds the description of the running program from compile-time facts, the executable's location
 * and the environment, and keeps one shared instance of it. main() creates that instance on first
 * use, and setMainForTesting() swaps it under the same lock. Replaced instances are kept, which is
 * why main() can hand out a plain reference after releasing the lock.
 */
#include "os/bundle/Bundle.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <orvan/BuildInfo.h>

#include "os/log/Log.h"

namespace orvan {
namespace {

// Falls back step by step: the folder of the linked executable, then the working directory, then
// the root folder. The error-code overloads report a failed lookup without throwing.
std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.has_parent_path()) return executable.parent_path();
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::filesystem::path("/") : current;
}

struct MainSlot {
    std::mutex mutex;
    std::shared_ptr<const Bundle> current;
    // Bundles replaced by tests stay alive so references handed out earlier never dangle.
    std::vector<std::shared_ptr<const Bundle>> retired;
};

MainSlot& mainSlot() {
    // Allocated once and not deleted, so the slot and the bundles in it can still be used while
    // static objects are destroyed at exit.
    static MainSlot* slot = new MainSlot();
    return *slot;
}

}  // namespace

Bundle::Bundle(std::map<std::string, std::string> info, std::filesystem::path bundlePath,
               std::filesystem::path resources)
    : info_(info.begin(), info.end()), bundlePath_(std::move(bundlePath)), resources_(std::move(resources)) {}

std::filesystem::path Bundle::resolveResources(const std::filesystem::path& bundlePath) {
    // A variable that is set but empty counts as unset. A non-empty value is returned as it
    // stands, without checking that the folder exists.
    if (const char* configured = std::getenv("ORVAN_RESOURCES_DIR"); configured != nullptr && *configured != '\0') {
        return configured;
    }
    std::error_code error;
    const std::filesystem::path beside = bundlePath / "resources";
    if (std::filesystem::is_directory(beside, error)) return beside;
    return std::filesystem::path(ORVAN_SOURCE_DIR) / "resources";
}

Bundle Bundle::fromBuild() {
    std::map<std::string, std::string> info = {
        {std::string(kEnvironmentKey), ORVAN_BUILD_ENVIRONMENT},
        {std::string(kCommitKey), ORVAN_BUILD_COMMIT},
        {std::string(kBuiltAtKey), ORVAN_BUILD_BUILT_AT},
        {std::string(kVersionKey), ORVAN_BUILD_VERSION},
        {std::string(kBuildNumberKey), ORVAN_BUILD_NUMBER},
        {std::string(kIdentifierKey), std::string(log::kSubsystem)},
        {std::string(kAppGroupKey), std::string(kAppGroup)},
    };
    std::filesystem::path folder = executableFolder();
    // Must run before the folder is moved into the bundle on the next line.
    std::filesystem::path resources = resolveResources(folder);
    return Bundle(std::move(info), std::move(folder), std::move(resources));
}

const Bundle& Bundle::main() {
    MainSlot& slot = mainSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.current) slot.current = std::make_shared<const Bundle>(fromBuild());
    return *slot.current;
}

void Bundle::setMainForTesting(std::optional<Bundle> bundle) {
    MainSlot& slot = mainSlot();
    std::lock_guard lock(slot.mutex);
    // The move leaves the current slot null. With nullopt it stays null, and the next main()
    // builds the bundle afresh.
    if (slot.current) slot.retired.push_back(std::move(slot.current));
    if (bundle) slot.current = std::make_shared<const Bundle>(std::move(*bundle));
}

std::optional<std::string> Bundle::infoValue(std::string_view key) const {
    const auto found = info_.find(key);
    if (found == info_.end()) return std::nullopt;
    return found->second;
}

}  // namespace orvan

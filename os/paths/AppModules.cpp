/*
 * Tries the candidate copies of a shared library in order and keeps the first that `accept`
 * approves. `why` is overwritten by each failure, so after a false return it tells of the last
 * copy that was tried.
 */
#include "os/paths/AppModules.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace orvan {

bool loadAppModule(std::string_view name, std::string_view buildCopy, const char* symbol,
                   const std::function<bool(void* found, std::string& why)>& accept, std::string& why) {
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Goes up two levels from the executable: /opt/x/bin/app gives /opt/x/lib/name.
    if (!error) candidates.push_back(program.parent_path().parent_path() / "lib" / std::string(name));
    if (!buildCopy.empty()) candidates.emplace_back(std::string(buildCopy));
    why = "no copy of " + std::string(name) + " was found";
    for (const auto& candidate : candidates) {
        if (!std::filesystem::exists(candidate, error)) continue;
        // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be
        // tried, rather than at a later call.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* message = dlerror();
            why = message != nullptr ? message : "it could not be loaded";
            continue;
        }
        std::string refused = candidate.string();
        if (accept(dlsym(module, symbol), refused)) return true;
        why = std::move(refused);
        dlclose(module);
    }
    return false;
}

}  // namespace orvan

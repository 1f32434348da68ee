#pragma once

// The app's own modules: shared libraries of its build that it loads with their first use (PDF reading, text
// recognition), so that a start never loads what they link.

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvan {

// Loads the app's module `name`: the copy in "lib" beside the program's folder, else `buildCopy` (the build's,
// for tests and benchmarks that run from folders of their own; may be empty). Each copy found is loaded and its
// symbol `symbol` handed to `accept`, which answers whether that copy serves (a missing symbol comes as nullptr;
// a copy refused is let go: its second argument holds the copy's path, to which `accept` adds why). The copy that
// serves stays loaded for the life of the process. False when none serves, with `why` naming what went wrong.
bool loadAppModule(std::string_view name, std::string_view buildCopy, const char* symbol,
                   const std::function<bool(void* found, std::string& why)>& accept, std::string& why);

// A module whose entry point `symbol` is a function of type `EntryFunction` giving its table of functions, whose
// `version` must be `version`: the table of the copy that serves (loaded as loadAppModule does), else nullptr with
// `why` naming what went wrong. `what` names the entry point in `why` ("PDF reading").
template <class EntryFunction>
std::invoke_result_t<EntryFunction> loadAppModuleTable(std::string_view name, std::string_view buildCopy,
                                                       const char* symbol, int version, std::string_view what,
                                                       std::string& why) {
    std::invoke_result_t<EntryFunction> table = nullptr;
    loadAppModule(
        name, buildCopy, symbol,
        [&](void* found, std::string& refused) {
            const auto entry = reinterpret_cast<EntryFunction>(found);
            const auto offered = entry != nullptr ? entry() : nullptr;
            if (offered != nullptr && offered->version == version) {
                table = offered;
                return true;
            }
            refused += offered == nullptr ? " has no " + std::string(what) + " entry point" : " is of another version";
            return false;
        },
        why);
    return table;
}

}  // namespace orvan

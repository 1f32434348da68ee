// The launcher configuration as stored in the user defaults: damaged bytes load as the defaults (never a
// crash), and a configuration that loads, once saved, loads back as the same configuration.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "os/defaults/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("fuzz");
    defaults->set(ConfigStore::kKey, DefaultsValue(Bytes(data, data + size)));
    const ConfigStore store(*defaults, [] { return TimePoint{} + std::chrono::seconds(1); });
    const AppConfig loaded = store.load();
    store.save(loaded);
    ORVAN_FUZZ_CHECK(store.load() == loaded);
    defaults->remove(ConfigStore::kKey);
    return 0;
}

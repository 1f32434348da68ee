// The saved session in the user defaults: any stored bytes load as a session or as none, and a session that
// loads, once stored, loads back as the same session.
#include <cstddef>
#include <cstdint>

#include "account/session/CachedSession.h"
#include "fuzz/FuzzInput.h"
#include "os/defaults/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    constexpr std::string_view key = "orvan.session.v1";
    const std::optional<CachedSession> decoded = CachedSession::decode(fuzz::text(data, size));
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("fuzz");
    defaults->set(key, DefaultsValue(Bytes(data, data + size)));
    const std::optional<CachedSession> loaded = CachedSession::load(*defaults, key);
    ORVAN_FUZZ_CHECK(loaded == decoded);
    if (loaded) {
        ORVAN_FUZZ_CHECK(CachedSession::decode(loaded->encoded()) == loaded);
        CachedSession::store(*defaults, key, loaded);
        ORVAN_FUZZ_CHECK(CachedSession::load(*defaults, key) == loaded);
    }
    defaults->remove(key);
    return 0;
}

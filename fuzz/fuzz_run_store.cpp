// A pending run's file as the run store keeps it: any bytes read as a run or fail to decode, and a run that
// reads writes back to a file that reads as the same run.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "base/Json.h"
#include "fuzz/FuzzInput.h"
#include "launcher/gateway/PlatformRunStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::optional<nlohmann::json> json = tryParseJson(fuzz::text(data, size));
    if (!json) return 0;
    PlatformRun run;
    try {
        run = jsonDecode<PlatformRun>(*json);
    } catch (const std::exception&) {
        return 0;
    }
    const nlohmann::json written = run;
    ORVAN_FUZZ_CHECK(jsonDecode<PlatformRun>(parseJson(writeJson(written))) == run);
    return 0;
}

// The JSON reader every reply and stored file goes through (with its depth guard): any bytes give a value or
// a JsonError, and what it writes reads back as the same value.
#include <cstddef>
#include <cstdint>

#include "base/Json.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    nlohmann::json value;
    try {
        value = parseJson(fuzz::text(data, size));
    } catch (const JsonError&) {
        ORVAN_FUZZ_CHECK(!tryParseJson(fuzz::text(data, size)).has_value());
        return 0;
    }
    ORVAN_FUZZ_CHECK(tryParseJson(fuzz::text(data, size)).has_value());
    const std::string written = writeJson(value);
    const nlohmann::json again = parseJson(written);
    ORVAN_FUZZ_CHECK(writeJson(again) == written);
    (void)writeJsonPretty(value);
    return 0;
}

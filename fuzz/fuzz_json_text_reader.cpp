// The reader of chat message pages reads what the general JSON reader reads: the same value, each number of the
// same kind, and a JsonError exactly where the general reader throws one.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/Json.h"
#include "core/platform/JsonTextReader.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const auto text = fuzz::text(data, size);
    std::optional<nlohmann::json> general;
    try {
        general = parseJson(text);
    } catch (const JsonError&) {}
    std::optional<nlohmann::json> read;
    try {
        read = readJsonText(text);
    } catch (const JsonError&) {}
    ORVAN_FUZZ_CHECK(general.has_value() == read.has_value());
    if (general) ORVAN_FUZZ_CHECK(general->dump() == read->dump());
    return 0;
}

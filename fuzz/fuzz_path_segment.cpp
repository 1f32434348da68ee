// Ids put into request paths: any id is one path segment or refused, and never names another route.
#include <cstddef>
#include <cstdint>

#include "base/URL.h"
#include "core/service/PathSegment.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view id = fuzz::text(data, size);
    const std::optional<std::string> segment = encodedPathSegment(id);
    if (!segment) {
        ORVAN_FUZZ_CHECK(id.empty() || id == "." || id == "..");
        return 0;
    }
    ORVAN_FUZZ_CHECK(segment->find_first_of("/?#") == std::string::npos);
    ORVAN_FUZZ_CHECK(*segment != "." && *segment != "..");
    ORVAN_FUZZ_CHECK(percentDecode(*segment) == std::string(id));
    const std::optional<URL> base = URL::parse("https://platform.example/v1/chats");
    const URL joined = base->appendingPath(*segment);
    ORVAN_FUZZ_CHECK(joined.path() == "/v1/chats/" + *segment);
    return 0;
}

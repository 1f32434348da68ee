// The worker's JSON forms: any text parses or is refused; the canonical and compact forms of what parses read
// back as the same value, and the canonical form is the same for the value read back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "worker/canonical_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const worker::Value value = worker::parse_value(fuzz::text(data, size));
    if (value.is_discarded()) return 0;
    for (const bool spaced : {false, true}) {
        const std::string canonical = worker::canonical_ascii(value, spaced);
        const worker::Value again = worker::parse_value(canonical);
        ORVAN_FUZZ_CHECK(!again.is_discarded());
        ORVAN_FUZZ_CHECK(worker::same_value(again, value));
        ORVAN_FUZZ_CHECK(worker::canonical_ascii(again, spaced) == canonical);
    }
    const worker::Value compact = worker::parse_value(worker::compact_utf8(value));
    ORVAN_FUZZ_CHECK(!compact.is_discarded() && worker::same_value(compact, value));
    return 0;
}

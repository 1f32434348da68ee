// The clipboard archive's index file: any bytes read as a list or a JsonError, and a list that reads writes
// back to bytes that read as the same list.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "base/Json.h"
#include "fuzz/FuzzInput.h"
#include "launcher/foundation/ClipboardArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    std::vector<ClipboardRecord> records;
    try {
        records = ClipboardArchive::decodeIndex(Bytes(data, data + size));
    } catch (const JsonError&) {
        return 0;
    }
    const std::string encoded = ClipboardArchive::encodeIndex(records);
    const std::vector<ClipboardRecord> again = ClipboardArchive::decodeIndex(Bytes(encoded.begin(), encoded.end()));
    ORVAN_FUZZ_CHECK(again == records);
    return 0;
}

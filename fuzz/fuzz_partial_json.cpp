// The worker's reader of string members in JSON that is still arriving: any text in any pieces, and the
// members found after the last piece are the same however the text was cut.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "worker/ai/partial_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const fuzz::Seeded input = fuzz::seeded(data, size);
    (void)worker::string_prefix(fuzz::text(input.payload));
    const std::vector<std::string> names{"answer", "text", "a"};
    worker::PartialFields whole(names);
    whole.append(fuzz::text(input.payload));
    worker::PartialFields pieces(names);
    for (const auto& piece : fuzz::split(input.payload, input.seed)) {
        pieces.append(fuzz::text(piece));
        ORVAN_FUZZ_CHECK(pieces.changed_from() <= pieces.entries().size() || pieces.entries().empty() ||
                         pieces.changed_from() == pieces.entries().size());
    }
    ORVAN_FUZZ_CHECK(pieces.fields() == whole.fields());
    return 0;
}

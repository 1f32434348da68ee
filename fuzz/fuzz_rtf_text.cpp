// The RTF reader of attached files (rtf::plainText): any bytes give either no text or valid UTF-8 within the
// size asked for, and the same bytes give the same text at any larger size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/Text.h"
#include "chat/window/RtfText.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view input = fuzz::text(data, size);
    const std::optional<std::string> small = rtf::plainText(input, 256);
    if (small) {
        ORVAN_FUZZ_CHECK(small->size() <= 256);
        ORVAN_FUZZ_CHECK(text::isValidUTF8(*small));
    }
    const std::optional<std::string> large = rtf::plainText(input, 1 << 20);
    if (large) ORVAN_FUZZ_CHECK(text::isValidUTF8(*large));
    if (small) ORVAN_FUZZ_CHECK(large && *large == *small);
    return 0;
}

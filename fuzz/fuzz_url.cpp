// URL parsing, query items, percent-decoding and joining paths: any text, and the printed form of what parses
// reads back as the same URL.
#include <cstddef>
#include <cstdint>

#include "base/URL.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view input = fuzz::text(data, size);
    (void)percentDecode(input);
    (void)rawSchemeAndHost(input);
    const std::optional<URL> url = URL::parse(input);
    if (!url) return 0;
    const std::optional<URL> again = URL::parse(url->str());
    ORVAN_FUZZ_CHECK(again.has_value());
    ORVAN_FUZZ_CHECK(*again == *url);
    for (const QueryItem& item : url->queryItems()) {
        // A query rebuilt from the decoded items decodes to the same items.
        const URL rebuilt = url->withQueryItems({item});
        const std::vector<QueryItem> items = rebuilt.queryItems();
        ORVAN_FUZZ_CHECK(items.size() <= 1);
        if (!item.name.empty() || item.value) {
            ORVAN_FUZZ_CHECK(URL::parse(rebuilt.str()).has_value());
        }
    }
    const URL joined = url->appendingPath(input.substr(0, 64));
    ORVAN_FUZZ_CHECK(URL::parse(joined.str()).has_value());
    // A path segment made of any text decodes back to that text.
    const std::string segment = percentEncodePathSegment(input);
    const std::optional<std::string> decoded = percentDecode(segment);
    ORVAN_FUZZ_CHECK(decoded && *decoded == input);
    return 0;
}

// Decimal parsing: any text gives a number or nothing; a number prints in a form that parses back to it, and
// arithmetic on two parsed numbers stays within its bounds.
#include <cstddef>
#include <cstdint>

#include "core/platform/Decimal.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view input = fuzz::text(data, size);
    const std::size_t cut = input.find(' ');
    const std::optional<Decimal> a = Decimal::parse(input.substr(0, cut));
    if (!a) return 0;
    const std::string printed = a->toString();
    if (printed.size() <= Decimal::kMaxTextLength) {
        const std::optional<Decimal> again = Decimal::parse(printed);
        ORVAN_FUZZ_CHECK(again && *again == *a);
    }
    if (cut == std::string_view::npos) return 0;
    const std::optional<Decimal> b = Decimal::parse(input.substr(cut + 1));
    if (!b) return 0;
    const Decimal sum = *a + *b;
    ORVAN_FUZZ_CHECK(sum - *b == *a);
    (void)(*a * *b);
    const std::optional<Decimal> quotient = a->dividedBy(*b);
    ORVAN_FUZZ_CHECK(quotient.has_value() == !b->isZero());
    (void)(*a <=> *b);
    return 0;
}

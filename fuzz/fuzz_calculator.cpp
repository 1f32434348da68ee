// The launcher calculator's parser and evaluator: any text gives a finite value or a Failure.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "launcher/foundation/Calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    const std::string_view expression = fuzz::text(data, size);
    for (const bool degrees : {false, true}) {
        try {
            const double value = Calculator::evaluate(expression, degrees);
            ORVAN_FUZZ_CHECK(std::isfinite(value));
            ORVAN_FUZZ_CHECK(!(value == 0 && std::signbit(value)));
            (void)Calculator::display(value);
        } catch (const Calculator::Failure&) {}
    }
    return 0;
}

#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace orvan {

// The launcher calculator's engine: evaluates one arithmetic expression in double precision and formats
// numbers for display. It keeps no state between calls and is safe to call from any thread.
//
// Grammar, lowest precedence first (white space may stand before every token):
//   expression := term (("+" | "-") term)*
//   term       := factor (("*" | "/") factor)*
//   factor     := "+" factor | "-" factor | primary ("%" | "!")* ["^" factor]
//   primary    := "(" expression ")" | constant | function "(" expression ")" | number
// "×", "÷" and "−" stand for "*", "/" and "-"; names are case-insensitive. Constants: "pi", "π", "e".
// Functions: sqrt abs sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh cbrt logtwo ln log round.
class Calculator {
public:
    Calculator() = delete;

    // Why an expression has no value. The calculator tool shows one fixed message for every case, so the
    // cases carry no user text; what() is a short log-safe description.
    class Failure : public Error {
    public:
        // In this order.
        enum Case {
            invalidExpression,  // the text is not a well-formed expression
            tooLong,            // the text has more than maximumLength characters
            undefined,          // the value does not exist or is not finite
        };

        explicit Failure(Case value);
        Case value() const noexcept { return value_; }

        bool operator==(const Failure& other) const noexcept { return value_ == other.value_; }
        bool operator==(Case other) const noexcept { return value_ == other; }

    private:
        Case value_;
    };

    // The longest expression, in user-perceived characters (extended grapheme clusters).
    static constexpr std::size_t maximumLength = 512;

    // The finite value of `expression` (never a negative zero). `degrees`: trigonometric arguments and
    // inverse results are in degrees. Throws Failure.
    static double evaluate(std::string_view expression, bool degrees);

    // "%.12g" in the C locale: at most 12 significant digits, no trailing zeros, exponent form for
    // decimal exponents below -4 or from 12 on ("1e+12", "1e-05").
    static std::string display(double value);
};

}  // namespace orvan

template <>
struct std::hash<orvan::Calculator::Failure> {
    std::size_t operator()(const orvan::Calculator::Failure& failure) const noexcept {
        return static_cast<std::size_t>(failure.value());
    }
};

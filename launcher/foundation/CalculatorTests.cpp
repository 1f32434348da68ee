/*
 * Checks the calculator from the outside, as text in and a value, failure case or formatted string
 * out. Accepted input goes straight through evaluate, where an unexpected throw fails the test;
 * refused input goes through failureOf, which turns the exception into something a table row can
 * be compared with. The tests share no state and can run in any order. The length test works at
 * the limit itself, where one more character changes which failure is reported.
 */
#include "launcher/foundation/Calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orvan {
namespace {

using Case = Calculator::Failure::Case;

// Discards the value and keeps the failure case. An empty result means the expression evaluated,
// so it equals no expected case and a row that should have failed is caught. Other exception types
// pass through to the test.
std::optional<Case> failureOf(const std::string& expression, bool degrees = false) {
    try {
        Calculator::evaluate(expression, degrees);
    } catch (const Calculator::Failure& failure) {
        return failure.value();
    }
    return std::nullopt;
}

// Rows that leave out the third member are evaluated in radians.
struct ValueCase {
    std::string input;
    double expected;
    bool degrees = false;
};

// Several rows fix how operators bind. "-2^2" is -(2^2) = -4 because the sign applies to the whole
// power; "2^3^2" groups from the right, 2^9 = 512; "2^3!" takes the factorial first, 2^6 = 64;
// "3!!" is (3!)! = 720, not a double factorial. A percent is a plain division by 100, so "1+10%"
// is 1.1. "1/(1/0)" gives 0: an infinite intermediate is allowed as long as the final value is
// finite.
TEST(CalculatorTest, EvaluatesPrecedenceSignsPostfixAndPowers) {
    const std::vector<ValueCase> cases = {
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"10-4-3", 3},
        {"2*3/4", 1.5},
        {"2 \u00D7 3 \u00F7 4 \u2212 1", 0.5},
        {"-2^2", -4},
        {"(-2)^2", 4},
        {"--3", 3},
        {"+-+3", -3},
        {"2^3^2", 512},
        {"2^-1", 0.5},
        {"2^3!", 64},
        {"5!", 120},
        {"0!", 1},
        {"3!!", 720},
        {"-1!", -1},
        {"50%", 0.5},
        {"200*10%", 20},
        {"10%%", 0.001},
        {"1+10%", 1.1},
        {"2^3%", std::pow(2.0, 0.03)},
        {" ( 1 + 2 ) * 3 \n", 9},
        {"1\r\n+\t2", 3},
        {"2e3", 2000},
        {"2E3", 2000},
        {"2e+3", 2000},
        {"25e-1", 2.5},
        {".5", 0.5},
        {"5.", 5},
        {"1/(1/0)", 0},
        {"PI", 3.141592653589793},
        {"Pi", 3.141592653589793},
        {"\u03C0", 3.141592653589793},
        {"\u03A0", 3.141592653589793},  // capital pi lower-cases to the constant's name
        {"E", 2.718281828459045},
        {"SQRT(16)", 4},
        {"sqrt ( 16 )", 4},
        {"logtwo(8)", 3},
        {"log(1000)", 3},
        {"ln(e)", 1},
        {"abs(-2.5)", 2.5},
        {"cbrt(27)", 3},
        {"round(2.5)", 3},
        {"round(-2.5)", -3},
        {"asin(1)", 1.5707963267948966},
        {"asin(1)", 90, true},
        {"atan(1)", 45, true},
        {"sinh(0)+cosh(0)+tanh(0)", 1, true},  // hyperbolic functions ignore the angle unit
        {"acosh(1)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Allows a difference of four units in the last place, since pow, cbrt and the logarithms
        // may round differently between math libraries.
        EXPECT_DOUBLE_EQ(Calculator::evaluate(c.input, c.degrees), c.expected);
    }

    // 30 degrees has no exact double in radians, so the sine can miss 0.5 by a rounding error.
    EXPECT_NEAR(Calculator::evaluate("sin(30)", true), 0.5, 1e-12);
    EXPECT_EQ(Calculator::evaluate("sin (30)", true), Calculator::evaluate("sin(30)", true));
    EXPECT_NEAR(Calculator::evaluate("cos(pi)", false), -1, 1e-12);
    // 170! is the largest factorial a double can hold. The tolerance looks huge but is only about
    // 1.4e-15 of the value.
    EXPECT_NEAR(Calculator::evaluate("170!", false), 7.257415615307994e306, 1e292);
}

TEST(CalculatorTest, ZeroComesOutPositive) {
    for (const std::string input : {"-0", "0*-1", "-(1-1)", "-0%"}) {
        SCOPED_TRACE(input);
        const double value = Calculator::evaluate(input, false);
        EXPECT_EQ(value, 0.0);
        // Needed beside the comparison above, because -0.0 == 0.0 is true; a negative zero would
        // be displayed as "-0".
        EXPECT_FALSE(std::signbit(value));
    }
}

// The length is checked before the grammar: three spaces are an invalid expression, 513 spaces are
// too long.
TEST(CalculatorTest, RejectsMalformedUndefinedAndLongExpressions) {
    const std::vector<std::pair<std::string, Case>> cases = {
        {"", Case::invalidExpression},
        {"   ", Case::invalidExpression},
        {"2e", Case::invalidExpression},
        {"2e+", Case::invalidExpression},
        {"2 e3", Case::invalidExpression},
        {"1.2.3", Case::invalidExpression},
        {"1,5", Case::invalidExpression},
        {".", Case::invalidExpression},
        {"2pi", Case::invalidExpression},
        {"2(3)", Case::invalidExpression},
        {"3 4", Case::invalidExpression},
        {"sin 30", Case::invalidExpression},
        {"log2(8)", Case::invalidExpression},
        {"log10(100)", Case::invalidExpression},
        {"foo(1)", Case::invalidExpression},
        {"(1+2", Case::invalidExpression},
        {"sqrt(4", Case::invalidExpression},
        {"1+", Case::invalidExpression},
        {"*2", Case::invalidExpression},
        {"2^", Case::invalidExpression},
        {"()", Case::invalidExpression},
        {"1)", Case::invalidExpression},
        {"\u00BD", Case::invalidExpression},   // a number character that is no decimal literal
        {"e\u0301", Case::invalidExpression},  // "é" as one character is a name of its own
        {"\xFF", Case::invalidExpression},
        {"171!", Case::undefined},
        {"2.5!", Case::undefined},
        {"(-1)!", Case::undefined},
        {"(0/0)!", Case::undefined},
        {"1/0", Case::undefined},
        {"0/0", Case::undefined},
        {"sqrt(-1)", Case::undefined},
        {"ln(0)", Case::undefined},
        {"10^400", Case::undefined},
        {"1e999", Case::undefined},
        {"asin(2)", Case::undefined},
        // The argument of an unknown name is evaluated first, so its failure is the one reported.
        {"foo(171!)", Case::undefined},
        {std::string(513, ' '), Case::tooLong},
        {std::string(513, '1'), Case::tooLong},
        {std::string(600, '('), Case::tooLong},
    };
    for (const auto& [input, expected] : cases) {
        // Rows over 40 bytes are plain ASCII, so the cut cannot split a character.
        SCOPED_TRACE(input.size() > 40 ? input.substr(0, 40) + "…" : input);
        EXPECT_EQ(failureOf(input), expected);
    }
    EXPECT_EQ(Calculator::Failure(Case::tooLong), Calculator::Failure(Case::tooLong));
    // Failure declares only operator==; C++20 derives the inequality from it.
    EXPECT_NE(Calculator::Failure(Case::tooLong), Calculator::Failure(Case::undefined));
}

TEST(CalculatorTest, LengthCountsUserPerceivedCharacters) {
    // 512 characters is allowed, and the deepest nesting it allows evaluates; one more is refused.
    const std::string deepest = std::string(255, '(') + "7" + std::string(255, ')') + "!";
    ASSERT_EQ(deepest.size(), 512u);
    // 7! = 5040, reached through 255 nested parentheses.
    EXPECT_EQ(Calculator::evaluate(deepest, false), 5040);
    EXPECT_EQ(failureOf(deepest + "!"), Case::tooLong);
    // Also 512 characters, so the dangling "+" is what gets reported, not the length.
    EXPECT_EQ(failureOf(std::string(255, '(') + "7" + std::string(255, ')') + "+"), Case::invalidExpression);
    // An odd number of signs leaves the result negative.
    EXPECT_EQ(Calculator::evaluate(std::string(511, '-') + "1", false), -1);
    EXPECT_EQ(Calculator::evaluate(std::string(510, ' ') + "42", false), 42);

    // Each "×" is two bytes but one character; a CR LF pair is one character too.
    std::string products = "1";
    for (int i = 0; i < 255; ++i) products += "\u00D71";
    // 1 + 255 * 3 = 766 bytes, but 1 + 255 * 2 = 511 characters.
    ASSERT_EQ(products.size(), 766u);
    EXPECT_EQ(Calculator::evaluate(products, false), 1);
    products += "\u00D7";
    // At 512 characters the text is still parsed and fails on its missing operand; the next
    // character takes it over the limit.
    EXPECT_EQ(failureOf(products), Case::invalidExpression);
    products += "1";
    EXPECT_EQ(failureOf(products), Case::tooLong);
    std::string lines = "1";
    // 1 + 511 pairs make 512 characters in 1023 bytes, so counting CR and LF separately would
    // refuse this text.
    for (int i = 0; i < 511; ++i) lines += "\r\n";
    EXPECT_EQ(Calculator::evaluate(lines, false), 1);
}

// The switch to exponent form is tested on both sides: 999999999999 has exponent 11 and stays
// plain while 1e12 does not, and 0.0001 stays plain while 0.00001 does not.
TEST(CalculatorTest, DisplayUsesTwelveSignificantDigits) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333"},
        {123456789012.0, "123456789012"},
        {999999999999.0, "999999999999"},
        {1e12, "1e+12"},
        {0.00001, "1e-05"},
        {0.0001, "0.0001"},
        {-1234.5, "-1234.5"},
        {2.5, "2.5"},
        {0.0, "0"},
        {7.257415615307994e306, "7.25741561531e+306"},
        {120, "120"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Calculator::display(value), text);
    }
}

}  // namespace
}  // namespace orvan

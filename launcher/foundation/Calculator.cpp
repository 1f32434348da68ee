/*
 * Evaluates a typed arithmetic expression and writes the result as text. evaluate() cleans the
 * text, limits its length, normalises operators and case, and cuts it into classified characters;
 * a recursive-descent parser then computes the value while it reads, without building a tree.
 * Precedence comes from the call chain expression(), term(), factor(), primary(), which share one
 * read position that only moves forward. Every error is thrown as Calculator::Failure, and
 * infinities and NaN are turned into one at the very end.
 */
#include "launcher/foundation/Calculator.h"

#include <unicode/uchar.h>

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/Text.h"
#include "launcher/foundation/UserCharacters.h"

namespace orvan {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
constexpr double kDegreesPerRadian = 57.29577951308232;

std::string_view describe(Calculator::Failure::Case value) {
    switch (value) {
        case Calculator::Failure::invalidExpression: return "calculator: invalid expression";
        case Calculator::Failure::tooLong: return "calculator: expression too long";
        case Calculator::Failure::undefined: return "calculator: undefined value";
    }
    return "calculator: failure";
}

// Marked as not returning, so functions with a result, such as named(), may end in it without a
// return statement.
[[noreturn]] void fail(Calculator::Failure::Case value) { throw Calculator::Failure(value); }

// One user-perceived character of the prepared expression.
struct Character {
    std::string_view text;  // its bytes
    char ascii = 0;         // the character itself when it is a single ASCII byte, else 0
    bool space = false;     // white space or a line break
    bool letter = false;
    bool number = false;
};

Character classify(std::string_view piece) {
    Character character;
    // Only a view is stored: the prepared text has to outlive the characters and must not change
    // after it was split.
    character.text = piece;
    if (piece.size() == 1 && static_cast<unsigned char>(piece[0]) < 0x80) {
        const char c = piece[0];
        character.ascii = c;
        character.space = text::isASCIISpace(c);
        character.letter = text::isASCIIAlpha(c);
        character.number = text::isASCIIDigit(c);
        return character;
    }
    // A character of several code points is classed by its first one. Its ascii field stays 0, so
    // it can never match an operator or a bracket.
    const auto first = static_cast<UChar32>(usercharacters::firstScalar(piece));
    character.space = text::isWhitespace(static_cast<char32_t>(first));
    character.letter = u_hasBinaryProperty(first, UCHAR_ALPHABETIC) != 0;
    // Wider than the ten ASCII digits: "½" counts as a number too. It is gathered into the literal
    // and then refused by isDecimalLiteral(), so it gives an invalid expression.
    character.number = u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    return character;
}

// The typographic operators as their ASCII forms: "×" → "*", "÷" → "/", "−" → "-".
std::string withASCIIOperators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Goes byte by byte, which works because in UTF-8 the first byte of a character never occurs
    // inside another one. The steps of 2 and 3 are the encoded lengths of the signs replaced.
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("\u00D7")) {
            out += '*';
            i += 2;
        } else if (rest.starts_with("\u00F7")) {
            out += '/';
            i += 2;
        } else if (rest.starts_with("\u2212")) {
            out += '-';
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

locale_t cLocale() {
    // Created once and kept for the process. It fixes the point as the decimal sign: under a
    // German locale, strtod would stop at the point in "1.5" and return 1.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A complete decimal literal: digits with at most one point (first, last or inside, at least one digit),
// then optionally "e", an optional sign and at least one digit.
bool isDecimalLiteral(std::string_view literal) {
    std::size_t i = 0;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass and "." alone
    // does not.
    std::size_t digits = 0;
    while (i < literal.size() && text::isASCIIDigit(literal[i])) ++i, ++digits;
    if (i < literal.size() && literal[i] == '.') {
        ++i;
        while (i < literal.size() && text::isASCIIDigit(literal[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < literal.size() && literal[i] == 'e') {
        ++i;
        if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < literal.size() && text::isASCIIDigit(literal[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    // Anything left over makes the literal invalid, for example the second point in "1.2.3".
    return i == literal.size();
}

double factorial(double value) {
    // Written as a negation so that NaN, for which every comparison is false, is refused too. 170
    // is the largest whole number whose factorial fits a double. These checks must stay ahead of
    // the cast to int, which is undefined for NaN and for values out of range.
    if (!(value >= 0) || value > 170 || std::round(value) != value) fail(Calculator::Failure::undefined);
    double product = 1;
    const int n = static_cast<int>(value);
    // Starts at 2, so 0 and 1 skip the loop and give 1.
    for (int k = 2; k <= n; ++k) product *= k;
    return product;
}

// One evaluation: the prepared characters, the angle unit and the read position.
class Parser {
public:
    Parser(const std::vector<Character>& characters, bool degrees) : characters_(characters), degrees_(degrees) {}

    double parseAll() {
        const double value = expression();
        skipSpace();
        // The grammar stops at the first character it cannot use, so leftovers have to be an
        // error. "2pi" ends here, since there is no implied multiplication.
        if (index_ < characters_.size()) fail(Calculator::Failure::invalidExpression);
        return value;
    }

private:
    void skipSpace() {
        while (index_ < characters_.size() && characters_[index_].space) ++index_;
    }

    // Skips white space, then consumes the character only if it matches. After a failed attempt
    // the position is still before the same visible character, so callers can try one operator
    // after another.
    bool take(char c) {
        skipSpace();
        if (index_ < characters_.size() && characters_[index_].ascii == c) {
            ++index_;
            return true;
        }
        return false;
    }

    // Lowest precedence: sums and differences, gathered from the left, so "10-4-3" is (10-4)-3 =
    // 3.
    double expression() {
        double value = term();
        while (true) {
            if (take('+')) {
                value += term();
            } else if (take('-')) {
                value -= term();
            } else {
                return value;
            }
        }
    }

    // Products and quotients, also from the left: "8/4*2" is 4. Division by zero is not stopped
    // here; it yields an infinity or NaN, which evaluate() rejects if it reaches the result.
    double term() {
        double value = factor();
        while (true) {
            if (take('*')) {
                value *= factor();
            } else if (take('/')) {
                value /= factor();
            } else {
                return value;
            }
        }
    }

    double factor() {
        if (take('+')) return factor();
        // The sign applies to the whole factor after it, power included: "-2^2" is -(2^2) = -4,
        // and "-3!" is -6.
        if (take('-')) return -factor();
        double value = primary();
        while (true) {
            // Percent just divides by 100 and does not refer to the left operand: "200+10%" is
            // 200.1. Postfix signs may be chained and bind tighter than the power, so "3!^2" is
            // 36.
            if (take('%')) {
                value /= 100;
            } else if (take('!')) {
                value = factorial(value);
            } else {
                break;
            }
        }
        if (take('^')) {
            // Reading the exponent as a factor makes powers group from the right, "2^3^2" being
            // 2^9 = 512, and allows a sign, as in "2^-1" = 0.5.
            const double exponent = factor();
            value = std::pow(value, exponent);
        }
        return value;
    }

    double primary() {
        if (take('(')) {
            const double value = expression();
            if (!take(')')) fail(Calculator::Failure::invalidExpression);
            return value;
        }
        // The loop below does not skip white space itself, so it has to be skipped first. A name
        // is the longest run of letters: "sin30(" gives "sin" and then fails for want of a
        // bracket.
        skipSpace();
        std::string name;
        while (index_ < characters_.size() && characters_[index_].letter) name += characters_[index_++].text;
        if (!name.empty()) return named(name);
        // Also reached at the end of the text or at a stray operator; number() then finds no
        // literal and fails, which is how an empty expression is refused.
        return number();
    }

    double named(const std::string& name) {
        // Constants are checked before the bracket is required, as they take no argument.
        if (name == "pi" || name == "π") return kPi;
        if (name == "e") return kE;
        if (!take('(')) fail(Calculator::Failure::invalidExpression);
        const double x = expression();
        if (!take(')')) fail(Calculator::Failure::invalidExpression);
        // Both conversions are prepared for every function, but only the circular ones use them:
        // sin, cos and tan take the converted argument, their inverses scale the result. With
        // degrees on, "sin(90)" uses pi/2 and "asin(1)" gives 90. The hyperbolic functions always
        // work on the plain number.
        const double radians = degrees_ ? (x * kPi) / 180 : x;
        const double inverseScale = degrees_ ? kDegreesPerRadian : 1;
        if (name == "sqrt") return std::sqrt(x);
        if (name == "abs") return std::fabs(x);
        if (name == "sin") return std::sin(radians);
        if (name == "cos") return std::cos(radians);
        if (name == "tan") return std::tan(radians);
        if (name == "asin") return std::asin(x) * inverseScale;
        if (name == "acos") return std::acos(x) * inverseScale;
        if (name == "atan") return std::atan(x) * inverseScale;
        if (name == "sinh") return std::sinh(x);
        if (name == "cosh") return std::cosh(x);
        if (name == "tanh") return std::tanh(x);
        if (name == "asinh") return std::asinh(x);
        if (name == "acosh") return std::acosh(x);
        if (name == "atanh") return std::atanh(x);
        if (name == "cbrt") return std::cbrt(x);
        // Names consist of letters only, so a digit cannot be part of one; "log2(8)" would read
        // "log" and fail at the "2".
        if (name == "logtwo") return std::log2(x);
        if (name == "ln") return std::log(x);
        if (name == "log") return std::log10(x);
        if (name == "round") return std::round(x);
        fail(Calculator::Failure::invalidExpression);
    }

    double number() {
        std::string literal;
        auto isNumberPart = [&](std::size_t i) {
            return i < characters_.size() && (characters_[i].number || characters_[i].ascii == '.');
        };
        while (isNumberPart(index_)) literal += characters_[index_++].text;
        // An "e" directly after the digits always starts an exponent, never the constant: "2e3" is
        // 2000, and "2e" is invalid because no digits follow.
        if (index_ < characters_.size() && characters_[index_].ascii == 'e') {
            literal += 'e';
            ++index_;
            if (index_ < characters_.size() && (characters_[index_].ascii == '+' || characters_[index_].ascii == '-')) {
                literal += characters_[index_++].ascii;
            }
            while (index_ < characters_.size() && characters_[index_].number) literal += characters_[index_++].text;
        }
        if (literal.empty() || !isDecimalLiteral(literal)) fail(Calculator::Failure::invalidExpression);
        // strtod_l: overflow reads as an infinity and underflow as zero, as a parsed literal should.
        return strtod_l(literal.c_str(), nullptr, cLocale());
    }

    const std::vector<Character>& characters_;
    bool degrees_;
    std::size_t index_ = 0;
};

}  // namespace

Calculator::Failure::Failure(Case value) : Error(std::string(describe(value))), value_(value) {}

double Calculator::evaluate(std::string_view expression, bool degrees) {
    std::string text = text::sanitizeUTF8(expression);
    // The limit counts user-perceived characters, not bytes. Checked before parsing, it also
    // bounds the parser's recursion, since each nested bracket or sign uses up a character.
    if (usercharacters::count(text) > maximumLength) fail(Failure::tooLong);

    // Done before the second ASCII test, so that "2×3" becomes "2*3" and takes the simple path.
    // The lower-casing that follows lets "SIN(PI)" match the names in named().
    if (!usercharacters::isASCII(text)) text = withASCIIOperators(text);
    if (usercharacters::isASCII(text)) {
        text = text::asciiLowercased(text);
    } else {
        // Canonical composition makes canonically equivalent characters compare equal byte for byte.
        text = text::nfc(text::lowercased(text, ""));
    }

    std::vector<Character> characters;
    // The pieces point into the text, which is not modified from here on.
    const auto pieces = usercharacters::split(text);
    characters.reserve(pieces.size());
    for (std::string_view piece : pieces) characters.push_back(classify(piece));

    Parser parser(characters, degrees);
    const double value = parser.parseAll();
    // The one place where infinities and NaN are caught: "1/0", "sqrt(-1)" and an overflowing
    // product all arrive here and become an undefined value.
    if (!std::isfinite(value)) fail(Failure::undefined);
    // Negative zero equals zero, so "-0" comes back as plain 0 and is not displayed with a minus
    // sign.
    if (value == 0) return 0.0;
    return value;
}

std::string Calculator::display(double value) {
    char buffer[64];
    // Twelve significant digits hide binary rounding: 0.1+0.2 shows as "0.3". The general format
    // drops trailing zeros and turns to an exponent for large values, so 1e15 shows as "1e+15".
    // The longest such text is far shorter than the buffer, and to_chars ignores the locale.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 12);
    return std::string(buffer, result.ptr);
}

}  // namespace orvan

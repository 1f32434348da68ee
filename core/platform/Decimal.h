#pragma once

// Decimal: an exact base-10 number for amounts that travel as decimal texts (wallet balances, prices).
// Reading, writing, comparing, adding and scaling are exact; division is exact whenever the quotient has at
// most `kDivisionDigits` significant digits and is otherwise rounded to that many (half away from zero). No
// binary floating point is involved anywhere.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

class Decimal {
public:
    // Significant digits kept by a division whose quotient does not terminate sooner.
    static constexpr int kDivisionDigits = 38;
    // Bounds on what `parse` accepts, so that a hostile text cannot make a huge number.
    static constexpr std::size_t kMaxTextLength = 1024;
    static constexpr std::int32_t kMaxExponent = 10000;

    Decimal() = default;  // zero
    static Decimal fromInteger(std::int64_t value);

    // Reads a decimal number written with "." as the separator and no grouping: an optional "+" or "-",
    // digits with an optional fraction ("12", "12.5", ".5", "5."), then an optional exponent ("1.5e3",
    // "2E-2"). Nothing else is allowed around or inside it: no spaces, no "," and no "NaN" or "inf". Texts
    // longer than kMaxTextLength, or whose exponent (once trailing zeros are folded into it) lies beyond
    // kMaxExponent or below -(kMaxExponent + kMaxTextLength), give none too.
    static std::optional<Decimal> parse(std::string_view text);

    // Plain notation without exponent and without superfluous zeros: "12.34", "-0.005", "1200", "0".
    std::string toString() const;

    bool isZero() const noexcept { return digits_.empty(); }
    bool isNegative() const noexcept { return negative_; }
    // -1, 0 or 1.
    int sign() const noexcept { return isZero() ? 0 : (negative_ ? -1 : 1); }

    Decimal operator-() const;
    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;

    // This number divided by `divisor`; none when the divisor is zero. Exact when the quotient ends within
    // `significantDigits` digits (1234 / 100 is exactly 12.34), else rounded half away from zero.
    std::optional<Decimal> dividedBy(const Decimal& divisor, int significantDigits = kDivisionDigits) const;

    // This number times 10^power, exactly (scaledByPowerOfTen(-3) divides by 1,000).
    Decimal scaledByPowerOfTen(std::int32_t power) const;

    // Numeric comparison: 1.50 equals 1.5, -0 equals 0.
    bool operator==(const Decimal& other) const = default;
    std::strong_ordering operator<=>(const Decimal& other) const;

private:
    // The value is (-1 if negative_) × digits_ × 10^exponent_. Kept normalised: digits_ has no leading or
    // trailing zeros ('0'..'9' characters, most significant first), zero is empty digits_, exponent 0 and
    // not negative. So equal numbers have equal fields.
    bool negative_ = false;
    std::string digits_;
    std::int64_t exponent_ = 0;

    static Decimal make(bool negative, std::string digits, std::int64_t exponent);
};

}  // namespace orvan

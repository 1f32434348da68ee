#include "core/platform/Decimal.h"

#include <algorithm>
#include <vector>

#include "base/Text.h"

namespace orvan {
namespace {

std::string stripLeadingZeros(std::string digits) {
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {};
    digits.erase(0, first);
    return digits;
}

// Magnitudes are digit strings without leading zeros (zero is empty).
int compareMagnitudes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string addMagnitudes(const std::string& a, const std::string& b) {
    std::string out;
    out.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
    auto i = a.rbegin();
    auto j = b.rbegin();
    while (i != a.rend() || j != b.rend() || carry != 0) {
        int sum = carry;
        if (i != a.rend()) sum += *i++ - '0';
        if (j != b.rend()) sum += *j++ - '0';
        out.push_back(static_cast<char>('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(out.begin(), out.end());
    return stripLeadingZeros(std::move(out));
}

// a - b for a >= b.
std::string subtractMagnitudes(const std::string& a, const std::string& b) {
    std::string out;
    out.reserve(a.size());
    int borrow = 0;
    auto j = b.rbegin();
    for (auto i = a.rbegin(); i != a.rend(); ++i) {
        int difference = (*i - '0') - borrow;
        if (j != b.rend()) difference -= *j++ - '0';
        borrow = difference < 0 ? 1 : 0;
        if (difference < 0) difference += 10;
        out.push_back(static_cast<char>('0' + difference));
    }
    std::reverse(out.begin(), out.end());
    return stripLeadingZeros(std::move(out));
}

std::string multiplyMagnitudes(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return {};
    std::vector<int> product(a.size() + b.size(), 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            product[i + j + 1] += (a[i] - '0') * (b[j] - '0');
        }
    }
    for (std::size_t k = product.size(); k-- > 1;) {
        product[k - 1] += product[k] / 10;
        product[k] %= 10;
    }
    std::string out;
    out.reserve(product.size());
    for (int digit : product) out.push_back(static_cast<char>('0' + digit));
    return stripLeadingZeros(std::move(out));
}

}  // namespace

Decimal Decimal::make(bool negative, std::string digits, std::int64_t exponent) {
    Decimal value;
    digits = stripLeadingZeros(std::move(digits));
    if (digits.empty()) return value;
    const auto last = digits.find_last_not_of('0');
    exponent += static_cast<std::int64_t>(digits.size() - 1 - last);
    digits.erase(last + 1);
    value.negative_ = negative;
    value.digits_ = std::move(digits);
    value.exponent_ = exponent;
    return value;
}

Decimal Decimal::fromInteger(std::int64_t value) {
    const bool negative = value < 0;
    // Magnitude without overflow for the most negative value.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(value + 1)) + 1u : static_cast<std::uint64_t>(value);
    return make(negative, std::to_string(magnitude), 0);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    if (text.empty() || text.size() > kMaxTextLength) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::int64_t exponent = 0;
    bool sawDigit = false;
    while (i < text.size() && text::isASCIIDigit(text[i])) {
        digits.push_back(text[i++]);
        sawDigit = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text::isASCIIDigit(text[i])) {
            digits.push_back(text[i++]);
            --exponent;
            sawDigit = true;
        }
    }
    if (!sawDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        if (i == text.size()) return std::nullopt;
        std::int64_t written = 0;
        while (i < text.size() && text::isASCIIDigit(text[i])) {
            written = written * 10 + (text[i++] - '0');
            if (written > kMaxExponent) return std::nullopt;
        }
        exponent += exponentNegative ? -written : written;
    }
    if (i != text.size()) return std::nullopt;
    Decimal value = make(negative, std::move(digits), exponent);
    if (value.exponent_ > kMaxExponent ||
        value.exponent_ < -static_cast<std::int64_t>(kMaxExponent) - static_cast<std::int64_t>(kMaxTextLength)) {
        return std::nullopt;
    }
    return value;
}

std::string Decimal::toString() const {
    if (isZero()) return "0";
    std::string out = negative_ ? "-" : "";
    if (exponent_ >= 0) {
        out += digits_;
        out.append(static_cast<std::size_t>(exponent_), '0');
        return out;
    }
    const auto fraction = static_cast<std::size_t>(-exponent_);
    if (digits_.size() > fraction) {
        out.append(digits_, 0, digits_.size() - fraction);
        out += '.';
        out.append(digits_, digits_.size() - fraction);
    } else {
        out += "0.";
        out.append(fraction - digits_.size(), '0');
        out += digits_;
    }
    return out;
}

Decimal Decimal::operator-() const {
    Decimal value = *this;
    if (!value.isZero()) value.negative_ = !value.negative_;
    return value;
}

Decimal Decimal::operator+(const Decimal& other) const {
    if (isZero()) return other;
    if (other.isZero()) return *this;
    const std::int64_t exponent = std::min(exponent_, other.exponent_);
    const std::string a = digits_ + std::string(static_cast<std::size_t>(exponent_ - exponent), '0');
    const std::string b = other.digits_ + std::string(static_cast<std::size_t>(other.exponent_ - exponent), '0');
    if (negative_ == other.negative_) return make(negative_, addMagnitudes(a, b), exponent);
    const int order = compareMagnitudes(a, b);
    if (order == 0) return Decimal();
    if (order > 0) return make(negative_, subtractMagnitudes(a, b), exponent);
    return make(other.negative_, subtractMagnitudes(b, a), exponent);
}

Decimal Decimal::operator-(const Decimal& other) const { return *this + (-other); }

Decimal Decimal::operator*(const Decimal& other) const {
    if (isZero() || other.isZero()) return Decimal();
    return make(negative_ != other.negative_, multiplyMagnitudes(digits_, other.digits_), exponent_ + other.exponent_);
}

std::optional<Decimal> Decimal::dividedBy(const Decimal& divisor, int significantDigits) const {
    if (divisor.isZero()) return std::nullopt;
    if (isZero()) return Decimal();
    significantDigits = std::max(significantDigits, 1);

    // Long division of the dividend's digits (followed by as many zeros as needed) by the divisor's digits.
    // After n digits of that stream, the quotient digits q satisfy dividend / divisor ≈ q × 10^(len - n).
    const std::string& b = divisor.digits_;
    std::string quotient;
    std::string remainder;
    std::size_t consumed = 0;
    int significant = 0;
    bool rounding = false;
    bool roundUp = false;
    while (true) {
        const char next = consumed < digits_.size() ? digits_[consumed] : '0';
        ++consumed;
        remainder = stripLeadingZeros(remainder + next);
        int digit = 0;
        while (compareMagnitudes(remainder, b) >= 0) {
            remainder = subtractMagnitudes(remainder, b);
            ++digit;
        }
        if (significant == significantDigits) {
            // The digit after the last kept one decides the rounding; the quotient stops here.
            rounding = true;
            roundUp = digit >= 5;
            break;
        }
        quotient.push_back(static_cast<char>('0' + digit));
        if (digit != 0 || significant > 0) ++significant;
        if (consumed >= digits_.size() && remainder.empty()) break;
    }
    std::int64_t exponent =
        exponent_ - divisor.exponent_ + static_cast<std::int64_t>(digits_.size()) - static_cast<std::int64_t>(consumed);
    // The rounding digit was consumed but not kept: the kept digits sit one place higher.
    if (rounding) exponent += 1;
    if (roundUp) quotient = addMagnitudes(stripLeadingZeros(quotient), "1");
    return make(negative_ != divisor.negative_, std::move(quotient), exponent);
}

Decimal Decimal::scaledByPowerOfTen(std::int32_t power) const {
    if (isZero()) return Decimal();
    Decimal value = *this;
    value.exponent_ += power;
    return value;
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
    if (sign() != other.sign()) return sign() <=> other.sign();
    if (isZero()) return std::strong_ordering::equal;
    // Same sign, both non-zero: compare magnitudes by their leading digit's place, then digit by digit.
    const std::int64_t placeA = exponent_ + static_cast<std::int64_t>(digits_.size());
    const std::int64_t placeB = other.exponent_ + static_cast<std::int64_t>(other.digits_.size());
    int order = 0;
    if (placeA != placeB) {
        order = placeA < placeB ? -1 : 1;
    } else {
        const int c = digits_.compare(other.digits_);  // trailing zeros are stripped, so a prefix is smaller
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (negative_) order = -order;
    return order <=> 0;
}

}  // namespace orvan

/*
 * Reads a stored variant through typed accessors that return nullopt when the held type does not
 * fit. Only the two number accessors convert, and only between integer and double, so an integer 1
 * is not a true and a numeric string is not a number.
 */
#include "os/defaults/DefaultsValue.h"

#include <cmath>

namespace orvan {

std::optional<bool> DefaultsValue::boolValue() const {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> DefaultsValue::integer() const {
    if (const std::int64_t* value = std::get_if<std::int64_t>(&value_)) return *value;
    if (const double* value = std::get_if<double>(&value_)) {
        // Only whole values inside the range of int64 (2^63 itself is outside).
        if (std::isfinite(*value) && std::trunc(*value) == *value && *value >= -9223372036854775808.0 &&
            *value < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*value);
        }
    }
    return std::nullopt;
}

std::optional<double> DefaultsValue::doubleValue() const {
    if (const double* value = std::get_if<double>(&value_)) return *value;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (const std::int64_t* value = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*value);
    return std::nullopt;
}

std::optional<std::string> DefaultsValue::string() const {
    if (const std::string* value = std::get_if<std::string>(&value_)) return *value;
    return std::nullopt;
}

std::optional<Bytes> DefaultsValue::data() const {
    if (const Bytes* value = std::get_if<Bytes>(&value_)) return *value;
    return std::nullopt;
}

std::optional<DefaultsValue::Date> DefaultsValue::date() const {
    if (const Date* value = std::get_if<Date>(&value_)) return *value;
    return std::nullopt;
}

std::optional<DefaultsValue::Array> DefaultsValue::array() const {
    if (const Array* value = std::get_if<Array>(&value_)) return *value;
    return std::nullopt;
}

std::optional<DefaultsValue::Dictionary> DefaultsValue::dictionary() const {
    if (const Dictionary* value = std::get_if<Dictionary>(&value_)) return *value;
    return std::nullopt;
}

std::optional<std::vector<std::string>> DefaultsValue::stringArray() const {
    const Array* values = std::get_if<Array>(&value_);
    if (values == nullptr) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(values->size());
    for (const auto& element : *values) {
        const std::string* text = std::get_if<std::string>(&element.value_);
        // One element of another type rejects the whole array, not just that element; an empty
        // array yields an empty list.
        if (text == nullptr) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

// Variants compare the held type first, so integer 1 and double 1.0 are unequal although integer()
// returns 1 for both.
bool DefaultsValue::operator==(const DefaultsValue& other) const { return value_ == other.value_; }

}  // namespace orvan

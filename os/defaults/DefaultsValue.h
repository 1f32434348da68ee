#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/Bytes.h"

namespace orvan {

// One value in the user defaults: a Boolean, a 64-bit integer, a double, a text, data, a date, or an
// array or dictionary of such values (a property-list value).
class DefaultsValue {
public:
    using Date = std::chrono::system_clock::time_point;
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;

    enum class Type { boolean, integer, real, string, data, date, array, dictionary };

    DefaultsValue(bool value) : value_(value) {}
    // Integers are kept as signed 64-bit values (an unsigned value above INT64_MAX wraps).
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) DefaultsValue(T value)
        : value_(static_cast<std::int64_t>(value)) {}
    template <class T>
    requires std::is_floating_point_v<T> DefaultsValue(T value) : value_(static_cast<double>(value)) {}
    DefaultsValue(std::string value) : value_(std::move(value)) {}
    DefaultsValue(std::string_view value) : value_(std::string(value)) {}
    DefaultsValue(const char* value) : value_(std::string(value != nullptr ? value : "")) {}
    DefaultsValue(Bytes value) : value_(std::move(value)) {}
    DefaultsValue(Date value) : value_(value) {}
    DefaultsValue(Array value) : value_(std::move(value)) {}
    DefaultsValue(Dictionary value) : value_(std::move(value)) {}

    Type type() const noexcept { return static_cast<Type>(value_.index()); }

    // Typed reads: nullopt for another type, except that an integer reads as a double and a double with a
    // whole value in range reads as an integer.
    std::optional<bool> boolValue() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> string() const;
    std::optional<Bytes> data() const;
    std::optional<Date> date() const;
    std::optional<Array> array() const;
    std::optional<Dictionary> dictionary() const;
    // An array whose every element is a text.
    std::optional<std::vector<std::string>> stringArray() const;

    bool operator==(const DefaultsValue& other) const;

private:
    // The order matches Type.
    std::variant<bool, std::int64_t, double, std::string, Bytes, Date, Array, Dictionary> value_;
};

}  // namespace orvan

#pragma once

// CopyValue and CopyRef: a status text named by its dotted key ("delivery.audio.in_progress") with a few
// named parameter values. Code never holds the shown sentence; CopyTable (CopyTable.h) resolves a CopyRef
// into the text to show.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>

namespace orvan {

// The value of one status-text parameter: a text (inserted verbatim) or a signed 64-bit number (inserted as
// its decimal digits, a leading "-" when negative, no grouping). The text "5" and the number 5 differ.
class CopyValue {
public:
    enum class Case { text, number };

    CopyValue(std::string text) : value_(std::move(text)) {}
    CopyValue(const char* text) : value_(std::string(text)) {}
    CopyValue(std::int64_t number) : value_(number) {}
    CopyValue(int number) : value_(static_cast<std::int64_t>(number)) {}

    static CopyValue text(std::string value) { return CopyValue(std::move(value)); }
    static CopyValue number(std::int64_t value) { return CopyValue(value); }

    Case kind() const noexcept { return value_.index() == 0 ? Case::text : Case::number; }
    bool isText() const noexcept { return value_.index() == 0; }
    bool isNumber() const noexcept { return value_.index() == 1; }
    // The payload of a text value (empty for a number) / of a number value (0 for a text).
    const std::string& textValue() const noexcept;
    std::int64_t numberValue() const noexcept { return isNumber() ? std::get<1>(value_) : 0; }

    // The text for `text`, the decimal digits for `number`.
    std::string description() const;

    bool operator==(const CopyValue&) const = default;
    std::size_t hash() const noexcept;

private:
    std::variant<std::string, std::int64_t> value_;
};

// A reference to one status text: its dotted key and its parameter values by placeholder name.
struct CopyRef {
    std::string key;
    std::map<std::string, CopyValue> params;

    CopyRef() = default;
    explicit CopyRef(std::string key, std::map<std::string, CopyValue> params = {})
        : key(std::move(key)), params(std::move(params)) {}

    bool operator==(const CopyRef&) const = default;
    std::size_t hash() const noexcept;
};

}  // namespace orvan

template <>
struct std::hash<orvan::CopyValue> {
    std::size_t operator()(const orvan::CopyValue& v) const noexcept { return v.hash(); }
};

template <>
struct std::hash<orvan::CopyRef> {
    std::size_t operator()(const orvan::CopyRef& r) const noexcept { return r.hash(); }
};

#pragma once

// Folder work's own JSON value: every request body and reply of the native-work interface, every packet to and
// from the worker process and every page payload of folder work. A plain value with copy semantics whose
// containers and strings share storage until one copy changes. Readers never fail: a missing key or a value of
// another kind reads as absent (or null), so packet checks can test shapes field by field.
//
// Numbers follow one rule wherever they come from: a whole number that fits is `int` (2.0, 1e3 and -0.0 read as
// 2, 1000 and 0), 1.5 is `double`, and booleans are never numbers. Objects keep their members in insertion
// order, which is the order they are written in.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Error.h"

namespace orvan {

class JSON {
public:
    enum class Kind { boolean, integer, floating, string, array, object, null };

    // Bytes that are not JSON.
    class Invalid : public Error {
    public:
        Invalid() : Error("not JSON") {}
    };

    using Array = std::vector<JSON>;
    using Member = std::pair<std::string, JSON>;

    // null.
    JSON() noexcept = default;
    JSON(std::nullptr_t) noexcept {}
    JSON(bool value) noexcept : value_(value) {}
    JSON(std::int64_t value) noexcept : value_(value) {}
    JSON(int value) noexcept : value_(std::int64_t{value}) {}
    JSON(std::string value);
    JSON(std::string_view value) : JSON(std::string(value)) {}
    JSON(const char* value) : JSON(std::string(value)) {}
    JSON(Array elements);
    // A double exactly as given (no folding to `int`; the reading rules apply only to incoming text).
    static JSON floating(double value) noexcept;
    static JSON array(std::initializer_list<JSON> elements = {});
    // An object with these members in this order; a repeated key keeps the later value.
    static JSON object(std::initializer_list<Member> members = {});
    static JSON object(std::vector<Member> members);

    // One JSON text (any top-level value); throws Invalid for anything else, trailing bytes included, and for
    // nesting deeper than kMaxJsonDepth (base/Json.h).
    static JSON parse(std::string_view text);
    static JSON parse(const Bytes& bytes);

    // From the generic object graph (nlohmann): numbers by the rules above; never fails (discarded and binary
    // values become null).
    static JSON from(const nlohmann::json& value);
    // To the generic object graph the canvas page receives.
    nlohmann::json foundation() const;

    Kind kind() const noexcept;

    std::optional<std::string> string() const;
    // The *Ref readers point into the value's storage: valid while this value (or a copy, or a container that
    // holds it) lives and is not changed. Never keep one from a temporary.
    // A reference to the text of a `string` value, or nullptr (no copy of a large text).
    const std::string* stringRef() const noexcept;
    // The elements of an array, or nullptr.
    const Array* arrayRef() const noexcept;
    // The members in insertion order, or nullptr when this is not an object.
    const std::vector<Member>* objectRef() const noexcept;
    std::optional<bool> boolean() const noexcept;
    // `int`, or a `double` that is whole and inside the signed 64-bit range.
    std::optional<std::int64_t> integer() const noexcept;
    // `double`, or an `int` as a double.
    std::optional<double> number() const noexcept;
    bool isNull() const noexcept { return std::holds_alternative<std::monostate>(value_); }
    bool isObject() const noexcept { return kind() == Kind::object; }
    bool isArray() const noexcept { return kind() == Kind::array; }

    // An object holding `key` (whatever its value, null included).
    bool has(std::string_view key) const;
    // The member under `key`; null when missing or when this is not an object.
    JSON operator[](std::string_view key) const;
    // The element at `index`; null outside 0..<count or when this is not an array.
    JSON operator[](std::int64_t index) const;
    JSON operator[](int index) const { return (*this)[std::int64_t{index}]; }
    // Stores `value` under `key` (replacing an earlier value, in place); does nothing unless this is an object.
    void set(std::string_view key, JSON value);
    // Appends to an array; does nothing unless this is an array.
    void append(JSON value);
    // Number of elements or members; 0 for scalars.
    std::size_t size() const noexcept;

    // Compact UTF-8 text. With `sortedKeys` and an object at the top, members of every object are written in
    // ascending key order; otherwise in insertion order. Throws Error for a non-finite double.
    std::string text(bool sortedKeys = false) const;
    Bytes data(bool sortedKeys = false) const;
    // Appends the compact text to `out`.
    void write(std::string& out, bool sortedKeys = false) const;

    bool operator==(const JSON& other) const;

private:
    struct Object;
    using Value = std::variant<std::monostate, bool, std::int64_t, double, std::shared_ptr<std::string>,
                               std::shared_ptr<Array>, std::shared_ptr<Object>>;

    Object* mutableObject();
    Array* mutableArray();
    friend struct JSONBuilder;

    Value value_;
};

}  // namespace orvan

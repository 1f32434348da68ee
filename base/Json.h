#pragma once

// JSON reading and writing on nlohmann::json, with strict typed readers for records:
//
//   void from_json(const nlohmann::json& j, Foo& f) {
//       f.id = jsonRequire<std::string>(j, "id");
//       f.note = jsonOptional<std::string>(j, "note");
//   }
//
// Every failure is a JsonError carrying the key path of the offending value ("items[2].name").

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Time.h"

namespace orvan {

class JsonError : public Error {
public:
    enum class Kind {
        malformed,     // the text is not JSON (or nests too deeply)
        missingKey,    // "missing key \"error.code\""
        wrongType,     // "wrong type for \"x\": expected string"
        outOfRange,    // "value out of range for \"x\": expected int32"
        invalidValue,  // the value has the right type but does not read; what() is the reader's own text
    };

    static JsonError malformed(std::string message);
    static JsonError missingKey(std::string path);
    static JsonError wrongType(std::string path, std::string expected);
    static JsonError outOfRange(std::string path, std::string expected);
    static JsonError invalidValue(std::string path, std::string message);

    Kind kind() const noexcept { return kind_; }
    // The key path from the outermost value read: "error.code", "items[2].name"; empty for the top level.
    const std::string& path() const noexcept { return path_; }
    // For wrongType / outOfRange: what was expected ("string", "integer", "object", "int32", ...).
    const std::string& expected() const noexcept { return detail_; }

    // The same error one level further out: under the object key `key` / the array index `index`.
    JsonError prefixedWithKey(std::string_view key) const;
    JsonError prefixedWithIndex(std::size_t index) const;

private:
    JsonError(Kind kind, std::string path, std::string detail);
    void describe();

    Kind kind_;
    std::string path_;
    std::string detail_;
};

// Parses JSON text. Throws JsonError (kind malformed) on bad text, including invalid UTF-8 and nesting
// deeper than kMaxJsonDepth; the message gives the byte offset, never the text itself.
inline constexpr int kMaxJsonDepth = 512;
nlohmann::json parseJson(std::string_view text);
nlohmann::json parseJson(const Bytes& data);
std::optional<nlohmann::json> tryParseJson(std::string_view text) noexcept;
std::optional<nlohmann::json> tryParseJson(const Bytes& data) noexcept;
// The same rules, keeping each object's members in the order of the text.
nlohmann::ordered_json parseOrderedJson(std::string_view text);
std::optional<nlohmann::ordered_json> tryParseOrderedJson(std::string_view text) noexcept;

// Compact, keys sorted, non-ASCII written as UTF-8; invalid UTF-8 in strings becomes U+FFFD.
std::string writeJson(const nlohmann::json& value);
// Two-space indent, keys sorted.
std::string writeJsonPretty(const nlohmann::json& value);

// Throws JsonError::wrongType ("object") unless `value` is an object: a decoder's check before it reads members.
inline void requireJsonObject(const nlohmann::json& value) {
    if (!value.is_object()) throw JsonError::wrongType("", "object");
}

namespace json_detail {

template <class T>
struct Reader;

template <class T>
T read(const nlohmann::json& value) {
    return Reader<std::remove_cv_t<T>>::read(value);
}

template <class T>
constexpr std::string_view integerName() {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) == 1) return "int8";
        else if constexpr (sizeof(T) == 2) return "int16";
        else if constexpr (sizeof(T) == 4) return "int32";
        else return "int64";
    } else {
        if constexpr (sizeof(T) == 1) return "uint8";
        else if constexpr (sizeof(T) == 2) return "uint16";
        else if constexpr (sizeof(T) == 4) return "uint32";
        else return "uint64";
    }
}

// Anything else: the type's own from_json (through nlohmann's get). nlohmann's exceptions become
// JsonError::invalidValue; a JsonError thrown inside keeps its path.
// A type with a from_json found by argument-dependent lookup. Called directly rather than through
// nlohmann's get<T>(): clang decides that a nested struct with member initializers is not default-constructible
// while its enclosing class is incomplete, caches that answer, and get<T>() then refuses the type.
template <class T>
concept HasFromJson = requires(const nlohmann::json& json, T& value) {
    from_json(json, value);
};

template <class T>
T readThroughNlohmann(const nlohmann::json& value) {
    if constexpr (HasFromJson<T> && std::is_class_v<T>) {
        T out{};
        from_json(value, out);
        return out;
    } else {
        return value.template get<T>();
    }
}

template <class T>
struct Reader {
    static T read(const nlohmann::json& value) {
        try {
            return readThroughNlohmann<T>(value);
        } catch (const JsonError&) {
            throw;
        } catch (const nlohmann::json::exception& e) {
            throw JsonError::invalidValue("", e.what());
        }
    }
};

template <>
struct Reader<nlohmann::json> {
    static nlohmann::json read(const nlohmann::json& value) { return value; }
};

template <>
struct Reader<bool> {
    static bool read(const nlohmann::json& value) {
        if (!value.is_boolean()) throw JsonError::wrongType("", "boolean");
        return value.get<bool>();
    }
};

template <>
struct Reader<std::string> {
    static std::string read(const nlohmann::json& value) {
        if (!value.is_string()) throw JsonError::wrongType("", "string");
        return value.get_ref<const std::string&>();
    }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Reader<T> {
    static T read(const nlohmann::json& value) {
        if (!value.is_number_integer()) throw JsonError::wrongType("", "integer");
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw JsonError::outOfRange("", std::string(integerName<T>()));
            return static_cast<T>(v);
        }
        const auto v = value.get<std::int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                throw JsonError::outOfRange("", std::string(integerName<T>()));
        } else {
            if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw JsonError::outOfRange("", std::string(integerName<T>()));
        }
        return static_cast<T>(v);
    }
};

template <class T>
requires std::is_floating_point_v<T>
struct Reader<T> {
    static T read(const nlohmann::json& value) {
        if (!value.is_number()) throw JsonError::wrongType("", "number");
        return static_cast<T>(value.get<double>());
    }
};

// An RFC 3339 text (see Time.h). A bad text gives invalidValue "Not an RFC 3339 time: <text>".
template <>
struct Reader<std::chrono::system_clock::time_point> {
    static std::chrono::system_clock::time_point read(const nlohmann::json& value);
};

template <class T>
struct Reader<std::optional<T>> {
    static std::optional<T> read(const nlohmann::json& value) {
        if (value.is_null()) return std::nullopt;
        return json_detail::read<T>(value);
    }
};

template <class T, class A>
struct Reader<std::vector<T, A>> {
    static std::vector<T, A> read(const nlohmann::json& value) {
        if (!value.is_array()) throw JsonError::wrongType("", "array");
        std::vector<T, A> out;
        out.reserve(value.size());
        std::size_t index = 0;
        for (const auto& element : value) {
            try {
                out.push_back(json_detail::read<T>(element));
            } catch (const JsonError& e) {
                throw e.prefixedWithIndex(index);
            }
            ++index;
        }
        return out;
    }
};

template <class Map>
Map readMap(const nlohmann::json& value) {
    requireJsonObject(value);
    Map out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        try {
            out.emplace(it.key(), json_detail::read<typename Map::mapped_type>(it.value()));
        } catch (const JsonError& e) {
            throw e.prefixedWithKey(it.key());
        }
    }
    return out;
}

template <class T, class C, class A>
struct Reader<std::map<std::string, T, C, A>> {
    static std::map<std::string, T, C, A> read(const nlohmann::json& value) {
        return readMap<std::map<std::string, T, C, A>>(value);
    }
};

template <class T, class H, class E, class A>
struct Reader<std::unordered_map<std::string, T, H, E, A>> {
    static std::unordered_map<std::string, T, H, E, A> read(const nlohmann::json& value) {
        return readMap<std::unordered_map<std::string, T, H, E, A>>(value);
    }
};

const nlohmann::json* findMember(const nlohmann::json& obj, std::string_view key);  // throws if not an object

}  // namespace json_detail

// Reads a whole value strictly as T (the rules of jsonRequire, without a key). Throws JsonError.
template <class T>
T jsonDecode(const nlohmann::json& value) {
    return json_detail::read<T>(value);
}

// The member `key` of `obj`, read strictly as T:
// - bool only from true/false; integer types only from JSON integers within T's range (1.5, 2.0 and "1"
//   are wrong types, 300 for uint8_t is out of range); float/double from any number; std::string only from
//   strings; TimePoint from an RFC 3339 text; std::optional<T> allows null; vectors and string-keyed maps
//   element by element; other types through their from_json.
// - `obj` not an object → wrongType (expected "object"); key absent → missingKey. A failure inside the value
//   has the key prefixed to its path.
// As jsonRequire, for the member named `key` already found (nullptr: absent).
template <class T>
T jsonRequireMember(const nlohmann::json* member, std::string_view key) {
    if (member == nullptr) throw JsonError::missingKey(std::string(key));
    try {
        return json_detail::read<T>(*member);
    } catch (const JsonError& e) {
        throw e.prefixedWithKey(key);
    }
}

template <class T>
T jsonRequire(const nlohmann::json& obj, std::string_view key) {
    return jsonRequireMember<T>(json_detail::findMember(obj, key), key);
}

// As jsonOptional, for the member named `key` already found (nullptr: absent).
template <class T>
std::optional<T> jsonOptionalMember(const nlohmann::json* member, std::string_view key) {
    if (member == nullptr || member->is_null()) return std::nullopt;
    try {
        return json_detail::read<T>(*member);
    } catch (const JsonError& e) {
        throw e.prefixedWithKey(key);
    }
}

// As jsonRequire, but an absent key or a null value gives nullopt. A present value of the wrong type throws.
template <class T>
std::optional<T> jsonOptional(const nlohmann::json& obj, std::string_view key) {
    return jsonOptionalMember<T>(json_detail::findMember(obj, key), key);
}

// The members of `obj` named by `keys`, which must be in ascending byte order (as the object keeps its own): one
// walk beside the object's members, for a decoder that reads many keys of many objects (a lookup per key
// compares more). members[i] is the member named keys[i], or nullptr. Not an object → wrongType ("object").
template <std::size_t N>
std::array<const nlohmann::json*, N> jsonMembers(const nlohmann::json& obj,
                                                 const std::array<std::string_view, N>& keys) {
    requireJsonObject(obj);
    std::array<const nlohmann::json*, N> members{};
    const auto& object = obj.template get_ref<const nlohmann::json::object_t&>();
    auto it = object.begin();
    std::size_t i = 0;
    while (it != object.end() && i < N) {
        const int order = std::string_view(it->first).compare(keys[i]);
        if (order == 0) {
            members[i++] = &it->second;
            ++it;
        } else if (order < 0) {
            ++it;
        } else {
            ++i;
        }
    }
    return members;
}

// Writes obj[key] = *value when value holds one; leaves the key out otherwise.
template <class T>
void jsonPutOptional(nlohmann::json& obj, std::string_view key, const std::optional<T>& value) {
    if (value) obj[std::string(key)] = *value;
}

}  // namespace orvan

// Writing (and reading through get<>) std::optional and time points.
namespace nlohmann {

template <class T>
struct adl_serializer<std::optional<T>> {
    static void to_json(json& j, const std::optional<T>& value) {
        if (value) j = *value;
        else j = nullptr;
    }
    static void from_json(const json& j, std::optional<T>& value) {
        if (j.is_null()) value = std::nullopt;
        else value = orvan::jsonDecode<T>(j);
    }
};

// RFC 3339 in UTC with three fraction digits: "2024-05-01T12:00:00.000Z".
template <>
struct adl_serializer<std::chrono::system_clock::time_point> {
    static void to_json(json& j, const std::chrono::system_clock::time_point& value);
    static void from_json(const json& j, std::chrono::system_clock::time_point& value);
};

}  // namespace nlohmann

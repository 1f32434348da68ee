#pragma once

// The JSON form of the recording store's own files: keys as the records declare them, in declaration order,
// compact, "/" written as "\/", dates as seconds since 2001-01-01 00:00:00 UTC, UUIDs as upper-case text.
// Reading is strict (base/Json.h): a missing required key or a wrong type fails the whole record.

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/Time.h"
#include "base/UUID.h"

namespace orvan::storejson {

using Object = nlohmann::ordered_json;

// Compact text with every "/" escaped.
std::string write(const Object& value);

Object date(TimePoint time);
TimePoint readDate(const nlohmann::json& value);  // a JSON number; JsonError otherwise
UUID readUUID(const nlohmann::json& value);       // the canonical text of either case; JsonError otherwise
Object uuidSet(const std::set<UUID>& ids);
std::set<UUID> readUUIDSet(const nlohmann::json& value);

// The member `key`, read by `reader`; missing (or null) → JsonError missingKey.
template <class F>
auto require(const nlohmann::json& obj, std::string_view key, F reader) {
    const nlohmann::json* member = json_detail::findMember(obj, key);
    if (member == nullptr || member->is_null()) throw JsonError::missingKey(std::string(key));
    try {
        return reader(*member);
    } catch (const JsonError& e) {
        throw e.prefixedWithKey(key);
    }
}

// As require, but absent or null gives nullopt.
template <class F>
auto optional(const nlohmann::json& obj, std::string_view key, F reader) -> std::optional<decltype(reader(obj))> {
    const nlohmann::json* member = json_detail::findMember(obj, key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    try {
        return reader(*member);
    } catch (const JsonError& e) {
        throw e.prefixedWithKey(key);
    }
}

template <class T>
T as(const nlohmann::json& value) {
    return jsonDecode<T>(value);
}

}  // namespace orvan::storejson

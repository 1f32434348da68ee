#pragma once

// How the recordings service client reads replies: the timestamp rule and the strict decoding of a reply body
// into its record.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/Json.h"
#include "base/Time.h"
#include "base/UUID.h"

namespace orvan {

// A reply date: an internet date-time with fractional seconds, else without them; anything else fails with
// JsonError::invalidValue whose text is "Invalid timestamp" (a value that is not a text: wrongType).
TimePoint serviceTime(const nlohmann::json& value);
TimePoint requireServiceTime(const nlohmann::json& object, std::string_view key);
// Absent or null: nullopt.
std::optional<TimePoint> optionalServiceTime(const nlohmann::json& object, std::string_view key);

// A UUID written as text, in any letter case.
UUID requireUUID(const nlohmann::json& object, std::string_view key);
std::optional<UUID> optionalUUID(const nlohmann::json& object, std::string_view key);
// As those two, for the member named `key` already found (nullptr: absent).
UUID requireUUIDMember(const nlohmann::json* member, std::string_view key);
std::optional<UUID> optionalUUIDMember(const nlohmann::json* member, std::string_view key);

// The body decoded into T by T's own from_json (keys exactly as T reads them), or by T::decodeBody where T
// reads its body itself (large pages, row by row). Throws JsonError, an empty body included.
template <class T>
T decodeServiceBody(const Bytes& body) {
    if constexpr (requires { T::decodeBody(body); }) return T::decodeBody(body);
    else return jsonDecode<T>(parseJson(body));
}

}  // namespace orvan

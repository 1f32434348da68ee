/*
 * Reads timestamps and UUIDs out of JSON objects and reports failures as JsonError. The require
 * readers throw missingKey for an absent member; the optional ones turn absent or null into
 * nullopt but still throw on a malformed value. The UUID readers that take an object look the
 * member up and pass it to the pointer-taking ones, which share one parser.
 */
#include "recordings/service/ServiceReply.h"

namespace orvan {

TimePoint serviceTime(const nlohmann::json& value) {
    if (!value.is_string()) throw JsonError::wrongType("", "string");
    auto time = tryParseRFC3339(value.get_ref<const std::string&>());
    if (!time) throw JsonError::invalidValue("", "Invalid timestamp");
    return *time;
}

TimePoint requireServiceTime(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = json_detail::findMember(object, key);
    if (!member) throw JsonError::missingKey(std::string(key));
    try {
        return serviceTime(*member);
    } catch (const JsonError& error) {
        // serviceTime throws with an empty key because it sees just the value; the key is added
        // here so that the error says which member failed.
        throw error.prefixedWithKey(key);
    }
}

std::optional<TimePoint> optionalServiceTime(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* member = json_detail::findMember(object, key);
    if (!member || member->is_null()) return std::nullopt;
    try {
        return serviceTime(*member);
    } catch (const JsonError& error) {
        throw error.prefixedWithKey(key);
    }
}

namespace {

// Puts the key into its errors directly, so its callers need no catch and prefix step as the time
// readers do.
UUID uuidOf(const nlohmann::json& member, std::string_view key) {
    if (!member.is_string()) throw JsonError::wrongType(std::string(key), "string");
    auto id = UUID::parse(member.get_ref<const std::string&>());
    if (!id) throw JsonError::invalidValue(std::string(key), "not a UUID");
    return *id;
}

}  // namespace

// A JSON null is a non-null pointer here, so it fails as wrongType rather than missingKey.
UUID requireUUIDMember(const nlohmann::json* member, std::string_view key) {
    if (!member) throw JsonError::missingKey(std::string(key));
    return uuidOf(*member, key);
}

std::optional<UUID> optionalUUIDMember(const nlohmann::json* member, std::string_view key) {
    if (!member || member->is_null()) return std::nullopt;
    return uuidOf(*member, key);
}

UUID requireUUID(const nlohmann::json& object, std::string_view key) {
    return requireUUIDMember(json_detail::findMember(object, key), key);
}

std::optional<UUID> optionalUUID(const nlohmann::json& object, std::string_view key) {
    return optionalUUIDMember(json_detail::findMember(object, key), key);
}

}  // namespace orvan

#pragma once

// How the assistant area's replies are read: every key of a reply object is converted from snake_case to
// lower camel case and then matched with the record's field names, so "user_id" and "userId" name the same
// field. Keys that match no field are ignored; a required field that is missing, null or of the wrong type
// fails the whole reply (JsonError); an optional one that is missing or null reads as absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/UUID.h"

namespace orvan {

// A key in its field form: unchanged without an underscore; otherwise split at the underscores, the first
// part in lower case and every later part with a capital first letter and lower-case rest. Underscores at
// the start or end stay ("_a_b_" reads "_aB_").
std::string assistantFieldName(std::string_view key);

// One reply object, its members found by field name.
class AssistantObject {
public:
    // Throws JsonError::wrongType ("object") for anything but a JSON object.
    explicit AssistantObject(const nlohmann::json& json);

    // The member whose key reads as `field`; nullptr when none does.
    const nlohmann::json* find(std::string_view field) const;

    template <class T>
    T require(std::string_view field) const {
        return jsonRequireMember<T>(find(field), field);
    }
    template <class T>
    std::optional<T> optional(std::string_view field) const {
        return jsonOptionalMember<T>(find(field), field);
    }
    // A UUID in the canonical 8-4-4-4-12 form, either letter case.
    UUID uuid(std::string_view field) const;
    std::optional<UUID> optionalUUID(std::string_view field) const;

private:
    // Field name and member, in the object's key order.
    std::vector<std::pair<std::string, const nlohmann::json*>> members_;
};

}  // namespace orvan

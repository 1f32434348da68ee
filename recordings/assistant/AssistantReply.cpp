/*
 * Turns a reply object's keys into field names once, in the AssistantObject constructor, and then
 * answers lookups by comparing names one after the other. The UUID readers share uuidOf(), which
 * reports both a wrong type and a malformed text under the field's name. AssistantObject stores
 * pointers into the JSON it was built from, so that JSON must outlive it and stay unmodified.
 */
#include "base/Json.h"
#include "recordings/assistant/AssistantReply.h"

namespace orvan {

namespace {

// Changes ASCII letters only; other bytes, including those of UTF-8 sequences, pass through
// whatever the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

UUID uuidOf(const nlohmann::json& member, std::string_view field) {
    if (!member.is_string()) throw JsonError::wrongType(std::string(field), "string");
    auto id = UUID::parse(member.get_ref<const std::string&>());
    if (!id) throw JsonError::invalidValue(std::string(field), "not a UUID");
    return *id;
}

}  // namespace

std::string assistantFieldName(std::string_view key) {
    if (key.find('_') == std::string_view::npos) return std::string(key);
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos) return std::string(key);
    const std::size_t last = key.find_last_not_of('_');
    std::string out(key.substr(0, first));
    bool firstPart = true;
    bool partStart = true;
    std::size_t parts = 0;
    // "user__id" gives "userId": a run of underscores merely sets partStart again, so no empty
    // part is counted.
    for (std::size_t i = first; i <= last; ++i) {
        const char c = key[i];
        if (c == '_') {
            partStart = true;
            continue;
        }
        if (partStart) {
            ++parts;
            firstPart = parts == 1;
        }
        if (firstPart) out.push_back(lower(c));
        else out.push_back(partStart ? upper(c) : lower(c));
        partStart = false;
    }
    // A key whose middle holds no underscore (only leading or trailing ones) keeps its letters as they are.
    if (parts == 1) out = std::string(key.substr(0, last + 1));
    out.append(key.substr(last + 1));
    return out;
}

AssistantObject::AssistantObject(const nlohmann::json& json) {
    requireJsonObject(json);
    members_.reserve(json.size());
    for (auto it = json.begin(); it != json.end(); ++it) members_.emplace_back(assistantFieldName(it.key()), &*it);
}

const nlohmann::json* AssistantObject::find(std::string_view field) const {
    // The first match wins when two keys read as the same field.
    for (const auto& [name, member] : members_)
        if (name == field) return member;
    return nullptr;
}

UUID AssistantObject::uuid(std::string_view field) const {
    const nlohmann::json* member = find(field);
    if (member == nullptr) throw JsonError::missingKey(std::string(field));
    return uuidOf(*member, field);
}

std::optional<UUID> AssistantObject::optionalUUID(std::string_view field) const {
    const nlohmann::json* member = find(field);
    // Null counts as absent here, while uuid() passes it on to uuidOf(), which throws wrongType.
    if (member == nullptr || member->is_null()) return std::nullopt;
    return uuidOf(*member, field);
}

}  // namespace orvan

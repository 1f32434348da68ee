/*
 * Reduces four reply bodies to small fact structs, giving nullopt in place of an exception when a
 * body does not fit. Each reader first gets a JSON object through objectOf, then checks its fields
 * with helpers that return pointers into that object, so the parsed reply has to stay alive until
 * the result is built.
 */
#include "recordings/service/SharingReplies.h"

#include <algorithm>

#include "base/Json.h"

namespace orvan {

namespace {

using nlohmann::json;

// The body as a JSON object, through the depth-checked reader; none for anything else (an HTML page, a list,
// text that is no JSON, a value nested past the reader's limit).
std::optional<json> objectOf(const Bytes& body) {
    std::optional<json> parsed = tryParseJson(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
}

// The member `key` where it stands in `object`, or nullptr when absent.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Absent and wrongly typed both give nullopt, which keeps a real false apart from a field that
// could not be read.
std::optional<bool> optionalFlag(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

const json* list(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

}  // namespace

std::optional<SharingReplies::Policy> SharingReplies::policy(const Bytes& body) {
    const std::optional<json> reply = objectOf(body);
    if (!reply) return std::nullopt;
    const std::optional<bool> allowed = optionalFlag(*reply, "allowed");
    const std::optional<bool> canManage = optionalFlag(*reply, "can_manage");
    // Tests whether the flags were read, not their values: {"allowed":false,"can_manage":true}
    // passes and gives Policy{false, true}.
    if (!allowed || !canManage) return std::nullopt;
    return Policy{*allowed, *canManage};
}

std::optional<SharingReplies::Links> SharingReplies::links(const Bytes& body) {
    const std::optional<json> reply = objectOf(body);
    if (!reply) return std::nullopt;
    const json* entries = list(*reply, "links");
    if (!entries) return std::nullopt;
    // One entry that is not an object or lacks a text id rejects the whole reply, so a count never
    // includes unread entries. An empty list passes and counts as 0.
    const bool idsRead = std::all_of(entries->begin(), entries->end(), [](const json& link) {
        const json* id = link.is_object() ? member(link, "id") : nullptr;
        return id && id->is_string();
    });
    const json* next = member(*reply, "next_before");
    // A next_before of another type, such as a number, rejects the reply rather than reading as no
    // further page. Two good links with "next_before":"x" give Links{2, true}; with null they give
    // Links{2, false}.
    if (!idsRead || (next && !next->is_null() && !next->is_string())) return std::nullopt;
    return Links{static_cast<std::int64_t>(entries->size()), next && next->is_string()};
}

std::optional<SharingReplies::Hooks> SharingReplies::hooks(const Bytes& body) {
    const std::optional<json> reply = objectOf(body);
    if (!reply) return std::nullopt;
    const std::optional<bool> canManage = optionalFlag(*reply, "can_manage");
    const json* entries = list(*reply, "webhooks");
    // can_manage being false is fine here; just its absence or a wrong type fails. An empty
    // webhooks array gives a count of 0.
    if (!canManage || !entries) return std::nullopt;
    return Hooks{static_cast<std::int64_t>(entries->size()), *canManage};
}

std::optional<SharingReplies::Defaults> SharingReplies::defaults(const Bytes& body) {
    const std::optional<json> reply = objectOf(body);
    if (!reply) return std::nullopt;
    const std::optional<bool> canManage = optionalFlag(*reply, "can_manage");
    if (!canManage) return std::nullopt;
    return Defaults{*canManage};
}

}  // namespace orvan

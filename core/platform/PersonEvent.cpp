/*
 * Decodes person stream events and the stream's snapshot frame from their text. The two follow
 * opposite policies: an event is read field by field through helpers that turn a missing or
 * mistyped value into a default, while a snapshot is read strictly and yields nothing unless it is
 * complete. The event constructor first reduces its data to a JSON object, then picks the
 * alternative by the kind text, and toString maps the resulting tag back to that text.
 */
#include "core/platform/PersonEvent.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {
namespace {

// The pointer refers into payload and is valid only while payload lives unchanged. A key holding
// null gives a pointer to a null value, not nullptr, so callers must still check the type.
const nlohmann::json* member(const nlohmann::json& payload, const char* key) {
    const auto it = payload.find(key);
    return it == payload.end() ? nullptr : &*it;
}

std::optional<std::string> textField(const nlohmann::json& payload, const char* key) {
    const auto* value = member(payload, key);
    // The type is checked first because get would throw on a mismatch, and decoding an event must
    // not fail.
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Any JSON number, fractions cut toward zero. A number outside the 64-bit range reads as absent.
std::optional<std::int64_t> integerField(const nlohmann::json& payload, const char* key) {
    const auto* value = member(payload, key);
    if (value == nullptr) return std::nullopt;
    // This must come before the is_number_integer test, which is also true for unsigned numbers.
    // Without it 18446744073709551615 would be converted to a negative revision instead of reading
    // as absent.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        // For example 7.9 becomes 7 and -7.9 becomes -7. Converting an out-of-range double such as
        // 1e300 to an integer is undefined behavior, hence the range test before the cast.
        const double v = std::trunc(value->get<double>());
        // 2^63 is exactly representable; every double below it and at or above -2^63 converts safely.
        if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

std::optional<bool> boolField(const nlohmann::json& payload, const char* key) {
    const auto* value = member(payload, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

// A caller cannot tell a missing or mistyped id from one that was sent empty.
std::string textOrEmpty(const nlohmann::json& payload, const char* key) {
    return textField(payload, key).value_or(std::string());
}

}  // namespace

// These texts must stay equal to the ones the constructor compares with, as the two lists are kept
// separately. The switch has no default, so a compiler can warn when a new tag is not handled.
std::string_view toString(PersonEvent::Kind kind) {
    switch (kind) {
        case PersonEvent::Kind::sessionCreated: return "session.created";
        case PersonEvent::Kind::sessionUpdated: return "session.updated";
        case PersonEvent::Kind::sessionDeleted: return "session.deleted";
        case PersonEvent::Kind::clipboardItemAdded: return "clipboard.item_added";
        case PersonEvent::Kind::clipboardItemRemoved: return "clipboard.item_removed";
        case PersonEvent::Kind::clipboardCleared: return "clipboard.cleared";
        case PersonEvent::Kind::deviceRemoved: return "device.removed";
        case PersonEvent::Kind::modelsChanged: return "models.changed";
        case PersonEvent::Kind::other: break;
    }
    return "other";
}

PersonEvent::PersonEvent(std::string_view kind, std::string_view data) {
    auto parsed = tryParseJson(data);
    // Valid JSON of another shape is replaced as well: ["session_id","s2"] becomes {}, so the
    // helpers below find no keys and return their defaults.
    const nlohmann::json payload = parsed && parsed->is_object() ? std::move(*parsed) : nlohmann::json::object();

    if (kind == "session.created") {
        value = SessionCreated{textOrEmpty(payload, "session_id"), integerField(payload, "revision")};
    } else if (kind == "session.updated") {
        value = SessionUpdated{textOrEmpty(payload, "session_id"), integerField(payload, "revision")};
    } else if (kind == "session.deleted") {
        value = SessionDeleted{textOrEmpty(payload, "session_id")};
    } else if (kind == "clipboard.item_added") {
        value = ClipboardItemAdded{textOrEmpty(payload, "item_id"), textField(payload, "device_id"),
                                   textField(payload, "kind"), integerField(payload, "size_bytes")};
    } else if (kind == "clipboard.item_removed") {
        value = ClipboardItemRemoved{textOrEmpty(payload, "item_id")};
    } else if (kind == "clipboard.cleared") {
        value = ClipboardCleared{textField(payload, "device_id")};
    } else if (kind == "device.removed") {
        value = DeviceRemoved{textOrEmpty(payload, "device_id")};
    } else if (kind == "models.changed") {
        value = ModelsChanged{textOrEmpty(payload, "model"), boolField(payload, "hidden")};
    } else {
        // Only the kind text survives here; the data of an unknown kind is dropped.
        value = Other{std::string(kind)};
    }
}

void from_json(const nlohmann::json& j, PersonSnapshot& snapshot) {
    snapshot.head = jsonRequire<std::int64_t>(j, "head");
    snapshot.resync = jsonRequire<bool>(j, "resync");
}

std::optional<PersonSnapshot> PersonSnapshot::fromSnapshot(std::string_view text) {
    const auto parsed = tryParseJson(text);
    if (!parsed) return std::nullopt;
    // Text that parses can still lack a key or hold a wrong type, which jsonRequire reports by
    // throwing. The catch gives callers the same empty result as for text that is not JSON.
    try {
        return jsonDecode<PersonSnapshot>(*parsed);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace orvan

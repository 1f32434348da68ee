/*
 * Writes the store's JSON text and converts dates, UUIDs and UUID sets. The readers throw
 * JsonError with an empty path, and the caller that knows the key or index adds it.
 */
#include "recordings/store/StoreJson.h"

namespace orvan::storejson {

std::string write(const Object& value) {
    // With the replace handler invalid UTF-8 becomes U+FFFD, where the default handler would
    // throw.
    const std::string plain = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(plain.size() + 8);
    // Outside strings JSON has no "/", so every one of them lies inside a string.
    for (char c : plain) {
        // A parser reads the escaped slash as a plain one, so only the bytes differ, not the
        // value.
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

Object date(TimePoint time) { return toReferenceSeconds(time); }

TimePoint readDate(const nlohmann::json& value) {
    if (!value.is_number()) throw JsonError::wrongType("", "number");
    return fromReferenceSeconds(value.get<double>());
}

UUID readUUID(const nlohmann::json& value) {
    if (!value.is_string()) throw JsonError::wrongType("", "string");
    auto id = UUID::parse(value.get_ref<const std::string&>());
    if (!id) throw JsonError::invalidValue("", "not a UUID");
    return *id;
}

Object uuidSet(const std::set<UUID>& ids) {
    Object out = Object::array();
    for (const UUID& id : ids) out.push_back(id.uppercase());
    return out;
}

std::set<UUID> readUUIDSet(const nlohmann::json& value) {
    if (!value.is_array()) throw JsonError::wrongType("", "array");
    std::set<UUID> out;
    std::size_t index = 0;
    for (const auto& element : value) {
        try {
            // Duplicates collapse silently; a bad third element fails the whole set with index 2.
            out.insert(readUUID(element));
        } catch (const JsonError& e) {
            throw e.prefixedWithIndex(index);
        }
        ++index;
    }
    return out;
}

}  // namespace orvan::storejson

#pragma once

// Reading what a request to the local backend carries: query items, integer texts and JSON bodies.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackServer.h"

namespace orvan::testing {

// A decimal integer text, whole; nothing for anything else.
inline std::optional<std::int64_t> readInteger(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(*text, &used);
        if (used != text->size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The first query item of that name.
inline std::optional<std::string> param(const LoopbackRequest& request, const std::string& name) {
    auto it = request.params.find(name);
    if (it == request.params.end()) return std::nullopt;
    return it->second;
}

// The body as JSON: null when empty, a discarded value when it is not JSON.
inline nlohmann::json parseBody(const LoopbackRequest& request) {
    if (request.body.empty()) return nullptr;
    return nlohmann::json::parse(request.body, nullptr, false);
}

// Whether a body's field is there with a value of that kind.
inline bool isText(const nlohmann::json& body, const char* key) { return body.contains(key) && body[key].is_string(); }
inline bool isFlag(const nlohmann::json& body, const char* key) { return body.contains(key) && body[key].is_boolean(); }
inline bool isInteger(const nlohmann::json& body, const char* key) {
    return body.contains(key) && body[key].is_number_integer();
}

}  // namespace orvan::testing

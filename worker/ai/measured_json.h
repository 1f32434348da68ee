#pragma once

// The JSON text by which tool results are measured: members in their given order, the separators ", " and
// ": ", and every character beyond ASCII (and every control character) escaped as a backslash-u sequence
// of four lowercase hexadecimal digits, with surrogate pairs beyond the basic plane.

#include <string>

#include <nlohmann/json.hpp>

namespace orvan::worker {

std::string measured_json(const nlohmann::ordered_json& value);

}  // namespace orvan::worker

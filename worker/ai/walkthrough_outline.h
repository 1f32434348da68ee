#pragma once

// The outline a walkthrough run asks the model for: checked before the result is completed, so that a text
// that is not such an outline fails like a model that did not deliver.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvan::worker {

// The outline's shape as a JSON schema (knowledge, teacher, sections of title and objective).
nlohmann::json outline_schema();

// Checks `raw` (surrounding white space and a fenced block allowed) and returns the parsed outline, or
// throws ProviderError "INVALID_WALKTHROUGH_OUTLINE". `section_count` none means "auto" (3 to 50).
nlohmann::json validate_outline(std::string_view raw, std::optional<int> section_count = std::nullopt);

}  // namespace orvan::worker

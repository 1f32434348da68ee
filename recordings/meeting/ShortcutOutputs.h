#pragma once

// The text the Shortcuts action gets for a recording: the signed-in user's latest saved minutes, whole or
// only their action items.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recordings/assistant/AssistantTemplateRecords.h"

namespace orvan {

struct ShortcutOutputs {
    // None when the user saved no minutes among the results.
    static std::optional<std::string> text(const std::vector<AssistantResult>& results, std::string_view userID,
                                           bool itemsOnly);
};

}  // namespace orvan

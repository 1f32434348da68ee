#pragma once

// A finished transcript as one text in Markdown, plain text or JSON, as the share dialog copies or saves it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "recordings/meeting/RecordingShareOptions.h"
#include "recordings/service/LibraryRecords.h"

namespace orvan {

struct TranscriptExport {
    // The export text; none when no segment has text besides white space.
    static std::optional<std::string> render(std::string_view title, const std::vector<ServerSegment>& segments,
                                             const RecordingShareOptions& options);
    // Whole seconds (fraction dropped, negative and non-finite as 0) as "m:ss", from an hour on "h:mm:ss".
    static std::string timestamp(double seconds);
    // "md", "txt" or "json".
    static std::string_view fileExtension(RecordingShareOptions::Format format);
};

// Dumps `value` pretty-printed with sorted keys and every "/" written "\/"; invalid UTF-8 replaced.
std::string prettyJSONEscapingSlashes(const nlohmann::json& value);

}  // namespace orvan

#pragma once

// A meeting's export document as a mail message (recipients, subject, the user's introduction, a plain and an
// HTML body and a "mailto" link), and the complete finished transcript of a recording read page by page for
// an export.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/meeting/MeetingExport.h"
#include "recordings/service/LibraryRecords.h"

namespace orvan {

struct MeetingEmailDraft {
    static constexpr std::size_t maxLinkBytes = 16'000;

    MeetingExport document;
    MeetingExportSelection selection;
    std::vector<std::string> recipients;
    std::string subject;
    std::string introduction;

    // The text split at commas and semicolons, each piece trimmed, empty ones dropped.
    static std::vector<std::string> addresses(std::string_view text);
    static bool validAddress(std::string_view text);

    // The document without its title and metadata.
    MeetingExport bodyDocument() const;
    std::string plainText() const;
    std::string html() const;
    // None when a recipient is not a valid address or the link would pass 16,000 bytes.
    std::optional<std::string> mailtoURL() const;
};

class MeetingExportError : public Error {
public:
    enum class Kind { notReady, changed, tooLarge, empty };
    explicit MeetingExportError(Kind kind);
    Kind kind() const noexcept { return kind_; }
    static std::string_view description(Kind kind);

private:
    Kind kind_;
};

struct MeetingExportTranscript {
    static constexpr std::int64_t maxTextBytes = 10'000'000;
    static constexpr std::int64_t maxPages = 1000;

    using Fetch = std::function<Task<ServerTranscriptPage>(UUID recording, std::int64_t offset,
                                                           std::optional<std::int64_t> watermark)>;

    ServerTranscriptPage first;
    std::vector<ServerSegment> segments;

    // Every page of a finished transcript under one watermark; MeetingExportError when it is not finished,
    // moves while it is read (another recording, another watermark, a repeated segment, an offset that does
    // not move on) or is too large. Offsets are the service's: only their moving on is checked.
    static Task<MeetingExportTranscript> load(UUID id, Fetch fetch);
};

}  // namespace orvan

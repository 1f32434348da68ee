#pragma once

// A meeting's outputs and transcript as a document that leaves the app: the sections the user chose as a
// list of styled blocks, rendered as plain text, Markdown or an HTML page, a file name, and the block of a
// calendar event's notes that can be written again without disturbing the rest of the notes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/UUID.h"

namespace orvan {

struct MeetingExportSelection {
    bool summary = true;
    bool decisions = true;
    bool actions = true;
    bool transcript = false;
    bool translations = false;
    bool operator==(const MeetingExportSelection&) const = default;
};

struct MeetingExport {
    struct Action {
        std::string title;
        std::optional<std::string> owner;
        std::optional<std::string> due;
        // "Owner: Title (due)", with "Unassigned" and "no deadline set" for what is absent or empty.
        std::string text() const;
        bool operator==(const Action&) const = default;
    };
    struct Passage {
        std::string speaker;
        double seconds = 0;
        std::string text;
        std::vector<std::string> translations;
        bool operator==(const Passage&) const = default;
    };
    struct Block {
        enum class Style { title, metadata, heading, paragraph, bullet, speaker, translation, link };
        std::int64_t id = 0;
        Style style = Style::paragraph;
        std::string text;
        bool operator==(const Block&) const = default;
    };

    std::string title;
    std::string metadata;
    std::string dateLabel;
    std::string dateDetail;
    std::vector<std::string> attendees;
    std::string summary;
    std::vector<std::string> decisions;
    std::vector<Action> actions;
    std::vector<Passage> passages;
    std::string translationLabel;
    std::optional<std::string> meetingURL;  // an absolute URL
    std::optional<UUID> outputID;

    std::vector<Block> blocks(const MeetingExportSelection& selection) const;
    bool hasContent(const MeetingExportSelection& selection) const;
    std::string plainText(const MeetingExportSelection& selection) const;
    std::string markdown(const MeetingExportSelection& selection) const;
    std::string html(const MeetingExportSelection& selection) const;
    // Title " — " date label, unsafe characters as "-", trimmed, at most 120 characters; "Meeting" when blank.
    std::string filename() const;

    bool operator==(const MeetingExport&) const = default;
};

struct MeetingCalendarNote {
    enum class Failure { emptySelection, ambiguousMarkers, unsafeContent };
    // A note result: the text, or why there is none.
    using Result = std::variant<std::string, Failure>;

    static std::string beginMarker(std::string_view word, const UUID& recording);
    static std::string endMarker(std::string_view word, const UUID& recording);

    static Result content(const MeetingExport& document, bool summary, bool link);
    // The notes with this recording's block written in (appended, or in place of its one earlier block).
    static Result update(const std::optional<std::string>& existing, const std::string& content, const UUID& recording);
};

// "&", "<", ">", the double quote and the apostrophe as entities, line feeds as "<br>".
std::string escapeExportHTML(std::string_view text);

}  // namespace orvan

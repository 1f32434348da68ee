#pragma once

// The rules of the chat window's composer area, apart from its widgets: which placeholder the text field
// shows, how tall it is, what the composer bar may do, the attachment chips, the research switch and note.
// Plain functions of the chat model's state; the area itself keeps nothing.

#include <optional>
#include <string>
#include <vector>

#include "base/UUID.h"

namespace orvan {

class ChatModel;
class CopyTable;
class UserDefaults;

struct ComposerArea {
    static constexpr std::string_view researchDefaultKey = "orvan.chat.researchDefault";
    static constexpr int lineHeight = 23;
    static constexpr int heightPadding = 10;
    static constexpr int maximumHeight = 150;

    // One attachment's chip.
    struct Chip {
        UUID id;
        std::string symbol;  // "photo", "character.cursor.ibeam" or "doc"
        std::string title;
        bool removable = false;
        bool operator==(const Chip&) const = default;
    };

    // The text field's height for a draft: 23 points a line (a line for every 90 characters too), plus 10,
    // at most 150.
    static int composerHeight(const std::string& draft);
    static std::string placeholder(const ChatModel& chat);
    // "Research" while a research processor is chosen.
    static std::optional<std::string> sendTitle(const ChatModel& chat);
    // Not running and not reading files.
    static bool barEnabled(const ChatModel& chat);
    static std::vector<Chip> chips(const ChatModel& chat);
    // The processor research takes when it is switched on: the stored default, else "pro".
    static std::string researchProcessor(const UserDefaults& defaults);
    // "A report with sources in <estimate> when it completes".
    static std::string researchNote(const ChatModel& chat);
    // The cut-off warning under the note while files are attached ("" without a table).
    static std::optional<std::string> researchCutNote(const ChatModel& chat, const CopyTable* table);
};

}  // namespace orvan

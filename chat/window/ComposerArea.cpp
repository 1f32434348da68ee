/*
 * Derives what the composer area shows and allows from the chat model's present state and the
 * stored defaults. Nothing is remembered between calls, so a caller has to ask again after a
 * change of the chat.
 */
#include "chat/window/ComposerArea.h"

#include <algorithm>

#include "base/Text.h"
#include "chat/window/ChatModel.h"
#include "core/jobs/CopyTable.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

// Adds the draft's line breaks, plus one, to its whole 90s of characters, without measuring real
// wrapping. "a\n\nb" has 3 lines and 4 / 90 = 0 more, so 3 * 23 + 10 = 79.
int ComposerArea::composerHeight(const std::string& draft) {
    const auto lines = static_cast<int>(std::count(draft.begin(), draft.end(), '\n')) + 1;
    const auto characters = static_cast<int>(text::graphemeCount(text::sanitizeUTF8(draft)));
    const int n = std::max(lines + characters / 90, 1);
    return std::min(n * lineHeight + heightPadding, maximumHeight);
}

std::string ComposerArea::placeholder(const ChatModel& chat) {
    const auto& turn = chat.turn();
    // Tested first, so a running report wins over the research switch; other running turns fall
    // through to the later cases.
    if (chat.isRunning() && turn && turn->state.step && turn->state.step->starts_with("research")) {
        return "Waiting for the report \u2014 one answer at a time in a chat\u2026";
    }
    if (chat.research()) return "What should the report find out?";
    if (chat.thread().messages.empty()) return "Message Orvan\u2026";
    return "Reply\u2026";
}

std::optional<std::string> ComposerArea::sendTitle(const ChatModel& chat) {
    if (chat.research()) return "Research";
    return std::nullopt;
}

bool ComposerArea::barEnabled(const ChatModel& chat) { return !chat.isRunning() && !chat.readingFiles(); }

std::vector<ComposerArea::Chip> ComposerArea::chips(const ChatModel& chat) {
    std::vector<Chip> out;
    for (const auto& file : chat.files()) {
        // An image keeps "photo" even if its name starts with "Selection from".
        std::string symbol = file.image                                ? "photo"
                             : file.name.starts_with("Selection from") ? "character.cursor.ibeam"
                                                                       : "doc";
        out.push_back({file.id, std::move(symbol), file.name, !chat.isRunning()});
    }
    return out;
}

std::string ComposerArea::researchProcessor(const UserDefaults& defaults) {
    return defaults.string(researchDefaultKey).value_or("pro");
}

std::string ComposerArea::researchNote(const ChatModel& chat) {
    // Falls back to "pro" so that there is an estimate even with no processor chosen.
    return "A report with sources in " + chat.researchEstimate(chat.research().value_or("pro")) + " when it completes";
}

std::optional<std::string> ComposerArea::researchCutNote(const ChatModel& chat, const CopyTable* table) {
    if (!chat.research() || chat.files().empty()) return std::nullopt;
    return table ? table->words("note.research_cut", {}) : std::string();
}

}  // namespace orvan

#include "chat/window/ChatText.h"

#include "chat/turns/TurnProgress.h"
#include "chat/window/ChatModel.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/ChatDocuments.h"

namespace orvan {

std::string chatMarkdown(const ChatThread& thread) {
    std::string out = "# " + thread.title;
    for (const auto& message : thread.messages) {
        const std::string text = message.text();
        if (text.empty()) continue;
        if (message.role == "user") {
            out += "\n\n**You**\n\n" + ChatDocuments::decode(text).words;
        } else {
            out += "\n\n**Orvan**\n\n" + text;
        }
    }
    return out;
}

std::optional<std::string> statusText(const TurnProgress& progress, const CopyTable* table) {
    const JobState& state = progress.state;
    if (state.phase == JobPhase::running && state.step == "writing" && !progress.text.empty()) return std::nullopt;
    auto ref = state.words();
    if (!ref) return std::nullopt;
    if (ref->key == "step.research_running") ref->params.insert_or_assign("elapsed", CopyValue::text("\u2026"));
    std::string text = table ? table->words(*ref) : ref->key;
    constexpr std::string_view elapsed = " \u00b7 {elapsed}";
    for (auto at = text.find(elapsed); at != std::string::npos; at = text.find(elapsed, at))
        text.erase(at, elapsed.size());
    return text;
}

}  // namespace orvan

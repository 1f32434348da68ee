/*
 * Derives display text from a chat thread or a turn's progress, changing neither. The header line
 * is picked by priority: a research step wins over attached documents, and those win over search
 * sources. The Markdown export and the document count both decode user messages with
 * ChatDocuments, one keeping the words and the other the documents. The status line takes a key
 * and parameters from the job state and words them through the copy table.
 */
#include "chat/window/ChatText.h"

#include "chat/turns/TurnProgress.h"
#include "chat/window/ChatModel.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/ChatDocuments.h"

namespace orvan {

std::optional<std::string> headerContext(const ChatThread& thread, const std::optional<TurnProgress>& turn) {
    if (turn && turn->state.step && turn->state.step->starts_with("research")) return "Deep research · running";
    std::int64_t files = 0;
    std::int64_t selections = 0;
    // Counts over the whole thread, not just the latest prompt. The prefix test is case-sensitive,
    // so "selection from x" counts as a file.
    for (const auto& message : thread.messages) {
        if (message.role != "user") continue;
        for (const auto& document : ChatDocuments::decode(message.text()).documents) {
            ++(document.name.starts_with("Selection from") ? selections : files);
        }
    }
    const auto counted = [](std::int64_t count, std::string_view noun) {
        return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
    };
    if (files > 0 || selections > 0) {
        std::string line;
        if (files > 0) line = counted(files, "file");
        // The separator is added only after a file count: 0 files and 2 selections give "2
        // selections".
        if (selections > 0) line += (line.empty() ? "" : " · ") + counted(selections, "selection");
        return line;
    }
    if (!thread.search) return std::nullopt;
    for (auto it = thread.messages.rbegin(); it != thread.messages.rend(); ++it) {
        if (it->role != "assistant") continue;
        // The newest answer alone decides: if it has no sources, older answers that have some are
        // not consulted.
        if (it->sources.empty()) return std::nullopt;
        return "Search on · " + counted(static_cast<std::int64_t>(it->sources.size()), "source");
    }
    return std::nullopt;
}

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
    // All three conditions must hold, so a writing turn keeps its status line until the first text
    // arrives.
    if (state.phase == JobPhase::running && state.step == "writing" && !progress.text.empty()) return std::nullopt;
    auto ref = state.words();
    if (!ref) return std::nullopt;
    if (ref->key == "step.research_running") ref->params.insert_or_assign("elapsed", CopyValue::text("\u2026"));
    std::string text = table ? table->words(*ref) : ref->key;
    constexpr std::string_view elapsed = " \u00b7 {elapsed}";
    // Searching resumes at the same position, since the erase has moved the rest of the text
    // there.
    for (auto at = text.find(elapsed); at != std::string::npos; at = text.find(elapsed, at))
        text.erase(at, elapsed.size());
    return text;
}

}  // namespace orvan

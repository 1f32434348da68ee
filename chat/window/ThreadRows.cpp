/*
 * Turns chat state into the short texts and flags that a thread view draws, and keeps nothing
 * between calls. ThreadRowsModel calls these functions while it builds rows: the message rules for
 * prompts and answers, the state word and step lines for a running turn. Where a result is
 * optional, an empty optional means there is nothing to show, so a caller tests for presence and
 * not for an empty string.
 */
#include "chat/window/ThreadRows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "chat/window/ChatModel.h"
#include "chat/window/ResearchRows.h"
#include "core/platform/ChatDocuments.h"

namespace orvan {

std::string ThreadRows::fileSize(std::int64_t bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = -1;
    // At least 1000 bytes are left here, so the loop runs once or more and `unit` cannot stay at
    // -1 as an index. 1,234,567 is divided twice and reads "1.2 MB"; past TB the number just
    // grows.
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f %s", std::round(value), units[unit]);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    }
    return text;
}

ThreadRow::User ThreadRows::userBubble(const std::string& prompt) {
    const auto decoded = ChatDocuments::decode(prompt);
    ThreadRow::User bubble{decoded.words, {}, std::nullopt};
    for (const auto& document : decoded.documents) bubble.files.push_back({document.name, fileSize(document.bytes)});
    return bubble;
}

ThreadRows::AnswerActions ThreadRows::answerActions(const ChatModel& chat, std::size_t index,
                                                    const std::optional<std::string>& frontApp, bool deleted) {
    AnswerActions actions;
    // Adding to the index, where subtracting from the size would wrap around on an empty thread.
    const bool isLast = index + 1 == chat.thread().messages.size();
    actions.isLastAnswer = isLast && !chat.turn();
    if (!actions.isLastAnswer) return actions;
    actions.regenerate = chat.canRegenerate() && !deleted;
    if (frontApp) actions.insertTitle = "Insert into " + (frontApp->empty() ? std::string("the app") : *frontApp);
    actions.banner = chat.insertFailure().has_value();
    return actions;
}

std::optional<std::string> ThreadRows::answerLine(const ChatMessageInfo& message, const ChatMessageInfo* previous) {
    std::string line;
    if (message.createdAt && previous && previous->createdAt && *message.createdAt > *previous->createdAt) {
        const double seconds = std::chrono::duration<double>(*message.createdAt - *previous->createdAt).count();
        // 59.5 is where rounding would reach 60, so "60 s" does not occur: 59.4 gives "59 s", 59.5
        // gives "1 min". Less than half a second still reads "1 s".
        line = seconds < 59.5 ? "Answered in " + std::to_string(std::max(1L, std::lround(seconds))) + " s"
                              : "Answered in " + std::to_string(std::lround(seconds / 60)) + " min";
    }
    if (const std::string sources = ResearchRows::sourcesText(message.sources.size()); !sources.empty())
        line += (line.empty() ? "" : " \u00b7 ") + sources;
    if (line.empty()) return std::nullopt;
    return line;
}

std::string ThreadRows::stateWord(const TurnProgress& progress) {
    const JobState& state = progress.state;
    switch (state.phase) {
        case JobPhase::queued:
        case JobPhase::waiting: return "Waiting";
        case JobPhase::starting:
        case JobPhase::recovering: return "Starting";
        case JobPhase::stopping: return "Stopping";
        case JobPhase::running: break;
        default: return "Writing";
    }
    if (state.step == "research_queued" || state.step == "research_running") return "Researching";
    if (state.step == "compacting") return "Summarizing earlier messages\u2026";
    if (progress.making) return "Making a file";
    // Words outrank steps, so an earlier search no longer shows once text arrives. The empty check
    // also guards the back() below.
    if (!progress.text.empty() || progress.steps.empty()) return "Writing";
    return progress.steps.back().kind == TurnStep::Kind::reading ? "Reading" : "Searching";
}

std::vector<std::string> ThreadRows::stepLines(const std::vector<TurnStep>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps) {
        out.push_back(step.kind == TurnStep::Kind::reading ? "Reading " + step.value
                                                           : "Searching the web for \u201c" + step.value + "\u201d");
    }
    return out;
}

}  // namespace orvan

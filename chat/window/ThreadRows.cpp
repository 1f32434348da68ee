#include "chat/window/ThreadRows.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "base/Encoding.h"
#include "base/Text.h"
#include "chat/window/ChatModel.h"
#include "core/platform/ChatDocuments.h"

namespace orvan {

std::vector<ThreadRows::Row> ThreadRows::rows(const ChatModel& chat) {
    std::vector<Row> out;
    const auto& messages = chat.thread().messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        out.push_back({messages[i].role == "user" ? Row::Kind::user : Row::Kind::answer, messages[i].id, i});
    }
    if (chat.pending() && !chat.pending()->empty() && chat.turn()) out.push_back({Row::Kind::pending, "pending", 0});
    if (chat.turn()) out.push_back({Row::Kind::running, "running", 0});
    out.push_back({Row::Kind::bottom, "bottom", 0});
    return out;
}

std::string ThreadRows::fileSize(std::int64_t bytes) {
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = -1;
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

ThreadRows::Bubble ThreadRows::userBubble(const std::string& prompt) {
    const auto decoded = ChatDocuments::decode(prompt);
    Bubble bubble{decoded.words, {}};
    for (const auto& document : decoded.documents) bubble.files.push_back({document.name, fileSize(document.bytes)});
    return bubble;
}

ThreadRows::AnswerActions ThreadRows::answerActions(const ChatModel& chat, std::size_t index,
                                                    const std::optional<std::string>& frontApp, bool deleted) {
    AnswerActions actions;
    const bool isLast = index + 1 == chat.thread().messages.size();
    actions.isLastAnswer = isLast && !chat.turn();
    if (!actions.isLastAnswer) return actions;
    actions.regenerate = chat.canRegenerate() && !deleted;
    if (frontApp) actions.insertTitle = "Insert into " + (frontApp->empty() ? std::string("the app") : *frontApp);
    actions.banner = chat.insertFailure().has_value();
    return actions;
}

namespace {

std::string linkTarget(const std::string& url) {
    std::string out = "<";
    for (unsigned char c : url) {
        if (c == ' ' || c == '<' || c == '>' || c == '\n' || c == '\r' || c == '\t' || c == '\\' || c < 0x20) {
            out += '%';
            appendHexByte(out, c, true);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ">";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string ThreadRows::linkCitations(const std::string& text, const std::vector<ChatSource>& sources) {
    if (sources.empty()) return text;
    // One pass over the text: a marker's number as written picks its link (the first source of a number wins), so
    // a long answer with hundreds of markers is copied once, and no inserted address is searched again.
    std::unordered_map<std::string, std::string> links;
    for (const auto& source : sources) links.try_emplace(std::to_string(source.number), linkTarget(source.url));
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t copied = 0;
    for (std::size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        std::size_t end = at + 1;
        if (end < text.size() && text[end] == '-') ++end;
        while (end < text.size() && text::isASCIIDigit(text[end])) ++end;
        if (end >= text.size() || text[end] != ']' || end == at + 1) continue;
        const auto link = links.find(text.substr(at + 1, end - at - 1));
        if (link == links.end()) continue;
        out.append(text, copied, at - copied);
        out.append("[").append(text, at, end - at + 1).append("](").append(link->second).append(")");
        copied = end + 1;
        at = end;
    }
    if (copied == 0) return text;
    out.append(text, copied, std::string::npos);
    return out;
}

std::vector<ThreadRows::Source> ThreadRows::sourceRows(const std::vector<ChatSource>& sources) {
    std::vector<Source> out;
    for (const auto& source : sources) {
        Source row{source.number, source.title, "", URL::parse(source.url)};
        if (row.url) {
            row.site = row.url->host();
            replaceAll(row.site, "www.", "");
        }
        out.push_back(std::move(row));
    }
    return out;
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

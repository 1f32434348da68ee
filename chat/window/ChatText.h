#pragma once

// Texts made from a chat: the whole conversation as Markdown (for copying and sharing a chat) and the status
// line of a running turn. Pure; safe on any thread.

#include <optional>
#include <string>

namespace orvan {

struct ChatThread;
struct TurnProgress;
class CopyTable;

// "# " + the title, then for each message with text "**You**" (the text without its documents block) or
// "**Orvan**", a blank line and the text; parts separated by blank lines.
std::string chatMarkdown(const ChatThread& thread);

// The header's context line: "Deep research · running" while a research turn runs; else the user messages'
// documents ("2 files · 1 selection"); else, with web search on, the last answer's source count ("Search on ·
// 3 sources"); else none.
std::optional<std::string> headerContext(const ChatThread& thread, const std::optional<TurnProgress>& turn);

// The status line of a running turn, or none while it writes its answer and the answer has text. Without a
// table the key itself is shown. Every " · {elapsed}" is taken out (the research card shows the time).
std::optional<std::string> statusText(const TurnProgress& progress, const CopyTable* table);

}  // namespace orvan

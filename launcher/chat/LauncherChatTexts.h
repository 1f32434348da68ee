#pragma once

// The words of the launcher's chat tab, apart from its widgets: counts, the recent chats' subtitles and times,
// the "Start with" rows, the preview's summary and details, the saved line of a chat, the status line of a
// running turn and the key hints. Plain functions of plain values; times in the process's time zone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "chat/turns/TurnProgress.h"
#include "chat/window/ChatSessions.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherPickup.h"
#include "launcher/gateway/LLMRequest.h"

namespace orvan {

class CopyTable;
class OrvanKeyMap;
struct ChatThread;

namespace launcherchat {

// " · ": a space, a middle dot and a space.
inline constexpr std::string_view dot = " \u00b7 ";

// "1 message", "0 messages", "12 messages".
std::string count(std::int64_t number, std::string_view noun);

// The first line of an excerpt that is not blank, without "**" and "#", trimmed of spaces and tabs.
std::string excerptLine(const std::string& excerpt);

// A recent chat's time: the short time today, "Yesterday", else day and abbreviated month.
std::string timeText(TimePoint time, TimePoint now, std::string_view locale);

// The row that starts a new chat with an offer ("Start with"): for selection and file manager offers only.
struct StartRow {
    std::string symbol;
    std::string title;
    std::optional<std::string> subtitle;
    bool operator==(const StartRow&) const = default;
};
std::optional<StartRow> startRow(const ContextOffers::Offer& offer);

// "Pinned · 12 messages · last answer 3:41 PM" (the parts that apply).
std::string previewSummary(bool pinned, std::int64_t messages, std::optional<TimePoint> lastAnswer,
                           std::string_view locale);
// The preview's "Context" value: "—" before it loaded, "2 files · 1 selection", or "Nothing attached".
std::string contextText(const std::optional<ChatSessions::Preview>& preview);
// The display name of the model with the id among the chat models, else "Automatic".
std::string modelName(const std::vector<LLMModel>& models, const std::optional<std::string>& id);

// "New chat · saved to your account" before the chat exists on the service, else "3 messages · saved to your
// account".
std::string savedLine(const ChatThread& thread);

// The symbol of the picked-up chip by its kind.
std::string chipSymbol(LauncherPickup::Kind kind);

// The status line of a running turn, given the name of its model and the chat's status-text table (none: the
// key itself is shown).
std::string statusText(const TurnProgress& turn, const std::string& model, const CopyTable* copy);

// A key hint: the keys as a key cap shows them, and what they do.
struct KeyHint {
    std::string keys;
    std::string label;
    bool operator==(const KeyHint&) const = default;
};
// The conversation's hints, left of the flexible space; `share` false leaves out the hint of a key that has
// nothing to do (no way to share on this desktop).
std::vector<KeyHint> conversationHints(const OrvanKeyMap& keys, const std::optional<std::string>& target, bool share);
// The conversation's hints on the right.
std::vector<KeyHint> conversationTrailingHints();
// The new-chat screen's hints.
std::vector<KeyHint> newChatHints(const OrvanKeyMap& keys);

// The placeholder texts of the two composer fields.
inline constexpr std::string_view newChatPlaceholder =
    "New chat \u2014 ask about the selection, or anything else\u2026";
inline constexpr std::string_view followUpPlaceholder = "Follow up\u2026";

}  // namespace launcherchat
}  // namespace orvan

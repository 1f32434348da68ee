#pragma once

// The rules of the chat thread, apart from its widgets: what a user bubble shows of a prompt that carries
// documents, which actions the last answer offers, the line above an answer, and the state word and step lines
// of a running turn. Plain functions of the chat model's state; ThreadRowsModel puts them together into rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/answers/ThreadRow.h"
#include "chat/turns/TurnCheckpoint.h"
#include "chat/turns/TurnProgress.h"
#include "core/platform/ChatMessageInfo.h"

namespace orvan {

class ChatModel;

struct ThreadRows {
    // What the actions row of one answer offers.
    struct AnswerActions {
        bool isLastAnswer = false;
        bool regenerate = false;
        std::optional<std::string> insertTitle;  // "Insert into " + the app, only for the last answer
        bool banner = false;                     // the insert-failure banner
        bool operator==(const AnswerActions&) const = default;
    };

    // The typed words of a prompt, without its documents block, and its documents with their sizes.
    static ThreadRow::User userBubble(const std::string& prompt);
    // `frontApp`: the last other application's name when one is known ("" when it has none); `deleted`: the chat
    // is in Recently deleted (read only).
    static AnswerActions answerActions(const ChatModel& chat, std::size_t index,
                                       const std::optional<std::string>& frontApp, bool deleted);
    // "Answered in 12 s · 3 sources": how long the answer took after the prompt before it (when both carry their
    // times) and how many sources it cites; none without either.
    static std::optional<std::string> answerLine(const ChatMessageInfo& message, const ChatMessageInfo* previous);
    static std::string stateWord(const TurnProgress& progress);
    static std::vector<std::string> stepLines(const std::vector<TurnStep>& steps);
    // A byte count as files are shown: "1 byte", "512 bytes", "12 KB", "1.2 MB" (units of 1,000).
    static std::string fileSize(std::int64_t bytes);
};

}  // namespace orvan

#pragma once

// The rules of the chat thread, apart from its widgets: which rows a conversation shows and in what order, what
// a user bubble shows of a prompt that carries documents, which actions the last answer offers, citation markers
// turned into links, the rows of a sources card, and the state word and step lines of a running turn. Plain
// functions of the chat model's state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/URL.h"
#include "chat/turns/TurnCheckpoint.h"
#include "chat/turns/TurnProgress.h"
#include "core/platform/ChatMessageInfo.h"

namespace orvan {

class ChatModel;

struct ThreadRows {
    struct Row {
        enum class Kind { user, answer, pending, running, bottom };
        Kind kind = Kind::answer;
        std::string key;        // the message id; "pending", "running" or "bottom" for the others
        std::size_t index = 0;  // the message's position, for message rows
        bool operator==(const Row&) const = default;
    };

    struct Bubble {
        struct File {
            std::string name;
            std::string detail;  // the document's size, as files are shown
            bool operator==(const File&) const = default;
        };
        std::string text;  // the typed words, without the documents block
        std::vector<File> files;
        bool operator==(const Bubble&) const = default;
    };

    // What the actions row of one answer offers.
    struct AnswerActions {
        bool isLastAnswer = false;
        bool regenerate = false;
        std::optional<std::string> insertTitle;  // "Insert into " + the app, only for the last answer
        bool banner = false;                     // the insert-failure banner
        bool operator==(const AnswerActions&) const = default;
    };

    struct Source {
        std::int64_t number = 0;
        std::string title;
        std::string site;  // the host without "www."; empty when the address does not parse
        std::optional<URL> url;
    };

    // The rows, top to bottom: the messages, the pending prompt, the running turn, the bottom marker.
    static std::vector<Row> rows(const ChatModel& chat);
    static Bubble userBubble(const std::string& prompt);
    // `frontApp`: the last other application's name when one is known ("" when it has none); `deleted`: the chat
    // is in Recently deleted (read only).
    static AnswerActions answerActions(const ChatModel& chat, std::size_t index,
                                       const std::optional<std::string>& frontApp, bool deleted);
    // Every "[n]" of a source's number becomes a link "[[n]](<address>)"; the address stands in angle brackets with
    // spaces, "<", ">" and line breaks percent-encoded, so that no address can end the link early or add Markdown.
    static std::string linkCitations(const std::string& text, const std::vector<ChatSource>& sources);
    static std::vector<Source> sourceRows(const std::vector<ChatSource>& sources);
    static std::string stateWord(const TurnProgress& progress);
    static std::vector<std::string> stepLines(const std::vector<TurnStep>& steps);
    // A byte count as files are shown: "1 byte", "512 bytes", "12 KB", "1.2 MB" (units of 1,000).
    static std::string fileSize(std::int64_t bytes);
};

}  // namespace orvan

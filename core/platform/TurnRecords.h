#pragma once

// The records of a chat turn and of an AI operation on the platform: what a turn asks for (ChatTurnRequest,
// ChatImage), the platform's answer to a posted turn (ChatTurnAnswer), an operation's state (OperationInfo),
// the tool price list (ToolPrices) and one page of a session's messages (ChatMessagesPage). The app builds
// requests and images itself and only reads the others; the readers are strict (see each from_json).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/ChatSessionInfo.h"
#include "core/platform/Decimal.h"

namespace orvan {

struct ChatImage {
    std::string mimeType;
    std::int64_t width = 0;
    std::int64_t height = 0;
    Bytes data;

    bool operator==(const ChatImage&) const = default;
};

struct ChatTurnRequest {
    std::int64_t expectedRevision = 0;
    std::string text;
    std::string deviceID;
    std::optional<std::string> model;
    std::optional<bool> search;
    std::optional<std::string> effort;
    std::optional<std::string> research;  // the research processor; present for a deep-research turn
    std::vector<ChatImage> images;
    std::optional<std::vector<std::string>> tools;

    // The request as the JSON object that a turn posts, built afresh on every call. Keys not listed as always
    // present are left out rather than written as null.
    nlohmann::json body() const;

    bool operator==(const ChatTurnRequest&) const = default;
};

struct OperationInfo {
    struct ResearchInput {
        std::int64_t chars = 0;
        std::int64_t readChars = 0;
        bool truncated = false;

        bool operator==(const ResearchInput&) const = default;
    };

    std::string id;
    std::string execution;
    std::optional<std::string> funding;
    std::optional<std::string> errorCode;
    std::optional<std::string> stopReason;
    std::optional<std::string> model;
    std::optional<ResearchInput> researchInput;

    // True when the execution has ended ("succeeded", "failed", "canceled", "outcome_unknown") and its funding
    // is settled or released; an absent funding is never final. Exact, case-sensitive comparisons.
    bool isFinal() const;

    bool operator==(const OperationInfo&) const = default;
};

struct ChatTurnAnswer {
    ChatSessionInfo session;
    OperationInfo operation;
    std::string messageID;
    bool search = false;
    bool compacting = false;
    std::optional<std::vector<std::string>> tools;

    bool operator==(const ChatTurnAnswer&) const = default;
};

struct ToolPrices {
    // Research processor name → the price of 1,000 runs in euros, as decimal text.
    std::map<std::string, std::string> researchEURPerThousand;
    std::int64_t researchInputChars = 0;

    // The price of one research run of `processor` in euros, in exact decimal arithmetic; none when the
    // processor has no entry or its text is not a plain decimal number ("." separator, no locale).
    std::optional<Decimal> researchPrice(const std::string& processor) const;

    bool operator==(const ToolPrices&) const = default;
};

struct ChatMessagesPage {
    std::vector<ChatMessageInfo> items;
    std::optional<std::string> nextCursor;
    std::int64_t revision = 0;

    bool operator==(const ChatMessagesPage&) const = default;
};

// Strict readers (JsonError on any fault; unknown keys ignored).
void from_json(const nlohmann::json& j, OperationInfo::ResearchInput& input);
void from_json(const nlohmann::json& j, OperationInfo& operation);
void from_json(const nlohmann::json& j, ChatTurnAnswer& answer);
void from_json(const nlohmann::json& j, ToolPrices& prices);
void from_json(const nlohmann::json& j, ChatMessagesPage& page);

}  // namespace orvan

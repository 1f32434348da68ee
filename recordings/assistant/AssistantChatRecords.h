#pragma once

// The assistant's chats and runs as the service replies with them: a recording's chat rows, a chat in full
// with its messages, its attached transcript and its recording, the run of a chat answer or an action, and
// the small replies of chat operations. Replies only: decoded by the rules of AssistantReply.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"

namespace orvan {

// One row of a recording's chat list. All fields required.
struct AssistantThread {
    UUID id;               // "id"
    std::string title;     // "title"
    std::string authorId;  // "author_id": the signed-in user's own chat when it equals AssistantAccount::userId

    bool operator==(const AssistantThread&) const = default;
};

// One message of a chat.
struct AssistantMessage {
    UUID id;                          // "id", required
    std::string role;                 // "role", required; "user" marks the person's own messages
    std::string text;                 // "text", required
    std::optional<UUID> snapshotId;   // "snapshot_id"
    std::optional<bool> interrupted;  // "interrupted"

    bool operator==(const AssistantMessage&) const = default;
};

// One run of a chat answer or of an action template.
struct AssistantRun {
    UUID id;                                // "id", required: its segment under "assistant-runs/"
    std::string status;                     // "status", required, open text
    std::optional<std::string> errorCode;   // "error_code"
    std::string kind;                       // "kind", required: "chat" or "action"
    std::optional<std::string> partial;     // "partial": the output so far of a run that did not complete
    std::optional<std::string> chargedEur;  // "charged_eur", a decimal text

    // "queued" or "running", exactly.
    bool pending() const { return status == "queued" || status == "running"; }

    bool operator==(const AssistantRun&) const = default;
};

// The recording a chat belongs to. All fields required.
struct ChatRecording {
    UUID id;            // "id"
    std::string title;  // "title"
    std::string phase;  // "phase", as the service names it

    bool operator==(const ChatRecording&) const = default;
};

// One chat in full.
struct AssistantChat {
    // The transcript attached to the chat. All fields required.
    struct ChatAttachment {
        UUID snapshotId;             // "snapshot_id"
        std::int64_t watermark = 0;  // "watermark"
        std::int64_t segments = 0;   // "segments"
        std::int64_t endSample = 0;  // "end_sample", at 16,000 samples a second

        double seconds() const { return static_cast<double>(endSample) / 16000.0; }

        bool operator==(const ChatAttachment&) const = default;
    };

    UUID id;                                   // "id", required
    std::string title;                         // "title", required
    std::string draft;                         // "draft", required: the draft saved on the service
    std::optional<std::string> model;          // "model"
    std::optional<ChatAttachment> attachment;  // "attachment"
    std::optional<ChatRecording> recording;    // "recording"
    std::optional<AssistantRun> pendingRun;    // "pending_run"
    std::optional<AssistantRun> latestRun;     // "latest_run"
    std::vector<AssistantMessage> messages;    // "messages", required, in the order sent

    bool operator==(const AssistantChat&) const = default;
};

// The reply of creating a chat.
struct AssistantID {
    UUID id;  // "id", required

    bool operator==(const AssistantID&) const = default;
};

// The reply of attaching the transcript to a chat.
struct AssistantChatHeader {
    UUID id;            // "id", required
    std::string title;  // "title", required

    bool operator==(const AssistantChatHeader&) const = default;
};

// A reply whose content does not matter: any well-formed JSON (or an empty body) reads.
struct AssistantAck {
    bool operator==(const AssistantAck&) const = default;
};

void from_json(const nlohmann::json& json, AssistantThread& thread);
void from_json(const nlohmann::json& json, AssistantMessage& message);
void from_json(const nlohmann::json& json, AssistantRun& run);
void from_json(const nlohmann::json& json, ChatRecording& recording);
void from_json(const nlohmann::json& json, AssistantChat::ChatAttachment& attachment);
void from_json(const nlohmann::json& json, AssistantChat& chat);
void from_json(const nlohmann::json& json, AssistantID& id);
void from_json(const nlohmann::json& json, AssistantChatHeader& header);
void from_json(const nlohmann::json& json, AssistantAck& ack);

}  // namespace orvan

#pragma once

// Action templates and the results they leave on a recording, as the assistant area replies with them.
// Replies only: decoded by the rules of AssistantReply.h; one bad record fails its whole list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/UUID.h"
#include "recordings/assistant/AssistantChatRecords.h"

namespace orvan {

// One action template.
struct AssistantTemplate {
    std::optional<std::string> scope;  // "scope": "personal" marks the user's own
    std::optional<bool> canManage;     // "can_manage"
    UUID id;                           // "id", required
    std::string name;                  // "name", required
    std::string prompt;                // "prompt", required
    std::int64_t version = 0;          // "version", required: a change names it as "expected_version"
    std::optional<UUID> credentialId;  // "credential_id": an AssistantCredential's id
    std::optional<std::string> model;  // "model"

    bool operator==(const AssistantTemplate&) const = default;
};

// The structured form of a result. All fields required.
struct AssistantOutputDocument {
    // One next step.
    struct Step {
        std::string title;                   // "title", required
        std::optional<std::string> owner;    // "owner"
        std::optional<std::string> dueDate;  // "due_date", text as sent, never parsed

        bool operator==(const Step&) const = default;
    };

    std::string summary;                 // "summary"
    std::vector<std::string> decisions;  // "decisions"
    std::vector<Step> nextSteps;         // "next_steps"

    bool operator==(const AssistantOutputDocument&) const = default;
};

// The saved output of one action template on one recording.
struct AssistantResult {
    // The state the user keeps on one next step. All fields required.
    struct ItemState {
        std::int64_t stepIndex = 0;  // "step_index"
        bool completed = false;      // "completed"
        bool assignedToMe = false;   // "assigned_to_me"
        std::int64_t version = 0;    // "version"

        bool operator==(const ItemState&) const = default;
    };

    std::optional<std::vector<ItemState>> itemStates;  // "item_states"
    UUID id;                                           // "id", required
    UUID templateId;                                   // "template_id", required
    std::string authorId;                              // "author_id", required
    std::optional<std::string> body;                   // "body"
    std::optional<AssistantOutputDocument> document;   // "document"
    std::optional<std::string> createdAt;              // "created_at", text as sent, never parsed
    std::optional<UUID> successfulRunId;               // "successful_run_id"
    std::optional<AssistantRun> pendingRun;            // "pending_run"

    bool operator==(const AssistantResult&) const = default;
};

void from_json(const nlohmann::json& json, AssistantTemplate& value);
void from_json(const nlohmann::json& json, AssistantOutputDocument::Step& step);
void from_json(const nlohmann::json& json, AssistantOutputDocument& document);
void from_json(const nlohmann::json& json, AssistantResult::ItemState& state);
void from_json(const nlohmann::json& json, AssistantResult& result);

}  // namespace orvan

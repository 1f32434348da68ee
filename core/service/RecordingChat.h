#pragma once

// The backend's chats about recordings: the reply record of chatAboutRecording and reattachRecordingChat
// (declared on OrvanBackend).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/service/OrvanBackend.h"

namespace orvan {

// A platform chat session whose context holds a recording's transcript, and how much of it is attached.
struct OrvanBackend::RecordingChat {
    // How much of the recording the chat's context holds.
    struct Attached {
        std::int64_t passages = 0;
        double throughSeconds = 0;
        bool complete = false;
        std::optional<std::int64_t> contextRevision;
        std::optional<std::int64_t> chars;

        bool operator==(const Attached&) const = default;
    };

    std::optional<std::string> model;
    std::optional<bool> automatic;
    std::optional<Attached> attached;
    std::optional<bool> unchanged;
    std::string sessionID;

    bool operator==(const RecordingChat&) const = default;
};

// Wire keys: "passages", "through_seconds", "complete", "context_revision", "chars".
void from_json(const nlohmann::json& json, OrvanBackend::RecordingChat::Attached& attached);
void to_json(nlohmann::json& json, const OrvanBackend::RecordingChat::Attached& attached);
// Wire keys: "model", "automatic", "attached", "unchanged", "session_id" (the only required one).
void from_json(const nlohmann::json& json, OrvanBackend::RecordingChat& chat);
void to_json(nlohmann::json& json, const OrvanBackend::RecordingChat& chat);

}  // namespace orvan

#pragma once

// ChatSessionInfo: one chat session as the account platform keeps it. Read from the platform's replies
// (session lists and reads, creation, updates, restores, turn answers), compared and handed on; never
// written back as JSON.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan {

struct ChatSessionInfo {
    // The context attached to a session; all three members are required when "context" is an object.
    struct Context {
        std::string title;
        std::int64_t chars = 0;
        std::int64_t bytes = 0;

        bool operator==(const Context&) const = default;
    };

    std::string id;
    std::int64_t revision = 0;
    std::optional<std::string> title;
    std::optional<std::string> system;
    std::optional<std::string> createdByApp;
    std::optional<std::string> feature;
    std::optional<std::string> createdOnDevice;
    std::optional<std::string> lastModel;
    std::optional<TimePoint> lastTurnAt;
    bool search = false;
    bool archived = false;
    std::int64_t messageCount = 0;
    std::optional<std::int64_t> bytes;
    std::optional<std::int64_t> imageCount;
    std::optional<std::int64_t> fileCount;
    std::optional<TimePoint> cacheWarmUntil;
    std::optional<std::string> runningOperationID;
    std::optional<std::int64_t> summarizedThrough;
    std::optional<TimePoint> createdAt;
    TimePoint updatedAt{};
    std::optional<TimePoint> deletedAt;
    std::optional<TimePoint> purgeAt;
    std::optional<Context> context;

    // True exactly when the platform sent a non-null "file_count" (0 included): such a platform answers tools.
    bool answersTools() const noexcept { return fileCount.has_value(); }

    bool operator==(const ChatSessionInfo&) const = default;
};

// Strict readers: a required key missing or null, or any present key of the wrong type (a bad RFC 3339 date
// included), throws JsonError and no part of the record is kept. Unknown keys are ignored.
void from_json(const nlohmann::json& j, ChatSessionInfo::Context& context);
void from_json(const nlohmann::json& j, ChatSessionInfo& session);

}  // namespace orvan

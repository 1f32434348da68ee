#pragma once

// TurnProgress: the live state of a running chat turn as the hub and the chat views see it (job state,
// answer so far, steps, sources, files, ids). TurnResult: how a turn ended, with the session's messages, its
// revision and, when read, the session record. Plain values, never stored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chat/turns/TurnCheckpoint.h"
#include "core/jobs/JobState.h"
#include "core/platform/ChatFiles.h"
#include "core/platform/ChatMessageInfo.h"
#include "core/platform/ChatSessionInfo.h"

namespace orvan {

struct TurnProgress {
    JobState state;
    std::string text;
    std::vector<TurnStep> steps;
    std::vector<ChatSource> sources;
    bool researchTruncated = false;
    std::optional<std::string> sessionID;
    std::optional<std::string> operationID;
    // The id of the session's message that holds this turn's answer, once the platform named it: a chat that
    // lists the session's messages while the turn runs shows the running answer in its place.
    std::optional<std::string> messageID;
    std::vector<ChatFile> files;
    std::optional<TurnMaking> making;
    std::optional<std::vector<std::string>> tools;

    // The progress a checkpoint records, in `state`: its answer, lists (absent as empty), ids, making and
    // tools; researchTruncated false.
    static TurnProgress from(JobState state, const TurnCheckpoint& checkpoint);

    // The hosts the answer read, for the step line: the reading steps' values in lower case without a leading
    // "www.", empty ones and repeats left out, in the order first read.
    std::vector<std::string> readHosts() const;

    bool operator==(const TurnProgress&) const = default;
};

struct TurnResult {
    JobState state;
    std::vector<ChatMessageInfo> messages;
    std::int64_t revision = 0;
    std::optional<ChatSessionInfo> session;

    bool operator==(const TurnResult&) const = default;
};

}  // namespace orvan

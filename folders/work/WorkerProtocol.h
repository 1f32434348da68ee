#pragma once

// The app's side of the worker pipe protocol: the packets that start each mode, the replies, the verdict on
// each message of work mode, and the checks of a result that turn it into the completion body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "folders/native/JSON.h"

namespace orvan {

// The question key: the job id, ":" and the attempt in decimal. It names a running question, an outbox
// exclusion and the worker's journal entry. Absent when the work has no string job id or no whole attempt.
std::optional<std::string> questionKey(const JSON& work);
std::string questionKey(const std::string& jobID, std::int64_t attempt);

struct WorkerJournal {
    std::string accountID;
    std::string path;  // "work.db" in the account's folder
    std::string key;   // base64 of the 32-byte journal key
};

namespace WorkerPackets {

// The work packet: the claimed work exactly as the service returned it, the sources the question reads (an
// empty list when none), and the platform address when one is known.
JSON work(const JSON& claimed, int protocol, const WorkerJournal& journal, const std::vector<std::string>& sources,
          const std::optional<std::string>& platformURL);
// The outbox packet; `exclude` holds the question keys of attempts running here now (at most 4 are sent).
JSON outbox(const WorkerJournal& journal, const std::vector<std::string>& exclude);
// The index packet for one folder.
JSON index(const WorkerJournal& journal, const std::string& sourceID, const std::string& path);

// Replies.
JSON access(JSON access);
JSON ack();
JSON conflict();
JSON retain();

}  // namespace WorkerPackets

// What the app does with one message of work mode.
enum class WorkMessage { progress, operation, dispatch, error, result, notAllowed };
// The kind of `message` under `protocol`: a message without a string "type", a "progress" under protocol 1 and
// every type work mode does not hold are `notAllowed` ("LOCAL_WORK_NEEDS_ATTENTION").
WorkMessage classifyWorkMessage(const JSON& message, int protocol);

namespace WorkResult {

constexpr std::size_t kMaxCitations = 40;

// Checks a worker result and builds the completion body: "token" and "attempt" of the work, "text",
// "citations", and "stop_reason", "max_output_tokens" and (when the service takes them) "diagnostics" when
// they are well formed. Throws WorkError "INVALID_RESULT".
JSON validate(const JSON& work, const JSON& result, bool diagnostics);

// Answer text is allowed only for a plan of kind "turn" or "walkthrough"; throws WorkError "INVALID_PROGRESS".
void checkKind(const JSON& plan, const std::string& text);

}  // namespace WorkResult

}  // namespace orvan

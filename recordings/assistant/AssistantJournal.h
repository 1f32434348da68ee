#pragma once

// The assistant's local state of each recording on this computer: the unsent draft of every chat, the one
// request that may still be in flight (so an interrupted request is resent unchanged), the chats and the
// recording known to be gone, and the id proposed for the next chat. One sealed file per recording,
// "assistant/<ID>.sealed" in the identity folder of the account's recording store, written through the
// store's sealed write (AES-256-GCM, a temporary file synchronised and then renamed over the old one).
//
// All journals share one serial queue ("orvan.recordings.assistant-persistence"): reads and writes run there
// one at a time, in the order enqueued, so a load enqueued after a write sees it. A write is stored only
// when its revision is higher than the stored one, never over a state marked deleted, and merged with the
// stored deletions. Writes of draft changes that are still waiting for the queue are coalesced per
// recording: the newest state replaces the waiting one and both callers hear the outcome of the write that
// ran. A save() is never folded into another.
//
// A file that no longer reads (truncated, sealed with another key, not a state) is moved aside as
// "<ID>.corrupt" (never deleted) and the recording starts afresh; takeSetAside() tells that once. A state of
// another identity or recording is refused with RecordingError::unauthorized.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/UUID.h"
#include "base/async/Task.h"
#include "recordings/store/Identity.h"

namespace orvan {

class RecordingStore;

// One saved assistant request. Equal when every field is equal (the body byte for byte).
struct AssistantOperation {
    UUID id;                       // "id": the request's "operation_id"; a resend keeps it
    std::string path;              // "path": below "api/v1/"
    Bytes body;                    // "body": the exact request body (base64 in the file)
    std::optional<UUID> threadID;  // "threadID": the chat of a message; none for an action run
    std::optional<UUID> runID;     // "runID": the run the service started, once known

    static AssistantOperation make(UUID id, std::string path, Bytes body, std::optional<UUID> threadID) {
        return AssistantOperation{id, std::move(path), std::move(body), threadID, std::nullopt};
    }

    bool operator==(const AssistantOperation&) const = default;
};

// The content of one journal file.
struct AssistantLocalState {
    Identity identity;                            // "identity": {"userID", "workspaceID"}
    UUID recordingID;                             // "recordingID"
    std::int64_t revision = 0;                    // "revision": only a higher one is stored
    std::map<UUID, std::string> drafts;           // "drafts": {chat id: text}
    std::optional<AssistantOperation> operation;  // "operation", left out when absent
    std::set<UUID> deletedThreads;                // "deletedThreads"
    bool deleted = false;                         // "deleted": the recording is gone; the state is final
    UUID createID;                                // "createID": the id the next chat creation proposes

    // Revision 0, nothing saved, a fresh createID.
    static AssistantLocalState fresh(Identity identity, UUID recordingID);

    bool operator==(const AssistantLocalState&) const = default;
};

void to_json(nlohmann::json& json, const AssistantOperation& operation);
void from_json(const nlohmann::json& json, AssistantOperation& operation);
void to_json(nlohmann::json& json, const AssistantLocalState& state);
// Every key but "operation" required; upper- or lower-case UUIDs.
void from_json(const nlohmann::json& json, AssistantLocalState& state);

class AssistantJournal {
public:
    static constexpr std::string_view kQueueLabel = "orvan.recordings.assistant-persistence";

    using Completion = std::function<void(std::exception_ptr)>;

    explicit AssistantJournal(std::shared_ptr<RecordingStore> store);

    const std::shared_ptr<RecordingStore>& store() const;
    const Identity& identity() const;

    // The recording's state, read on the queue: a fresh one when it has no file.
    Task<AssistantLocalState> load(UUID recording) const;
    // Puts the write on the queue and returns at once; `completion` runs on the queue with null (written, or
    // dropped as outdated) or the error. A write still waiting for the queue takes the place of the waiting
    // write of the same recording that came from enqueue().
    void enqueue(AssistantLocalState state, Completion completion) const;
    // The write, awaited; throws its error. Never coalesced.
    Task<void> save(AssistantLocalState state) const;

    // The synchronous reader and writer the queue runs.
    AssistantLocalState readState(const UUID& recording) const;
    void writeState(const AssistantLocalState& state) const;

    // How many writes this journal has stored so far (dropped and coalesced ones not counted).
    std::uint64_t storedWrites() const;

    // True once after a load or write of the recording found its file unreadable and moved it aside.
    bool takeSetAside(const UUID& recording) const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace orvan

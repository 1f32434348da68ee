/*
 * Reads, merges and writes the sealed per-recording state files. The awaited load and save and the
 * callback-style enqueue post jobs to one process-wide serial queue, and those jobs call readState
 * or writeState. A write first reads the stored state back and merges with it, which holds
 * together only because no other job runs in between. Copies of a journal share one Shared block,
 * whose mutex guards the waiting writes and the set-aside marks; jobs carry such a copy, so the
 * block outlives the journal that posted them.
 */
#include "recordings/assistant/AssistantJournal.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/async/Continuation.h"
#include "base/async/SerialQueue.h"
#include "os/crypto/Crypto.h"
#include "os/log/Log.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolder = "assistant";

// The queue every journal of the process shares, made on first use.
SerialQueue& persistenceQueue() {
    static SerialQueue* queue = new SerialQueue();  // lives as long as the process: work may be queued at exit
    return *queue;
}

// Tells two failures apart: a value that is not a string is a wrong type, a string that does not
// parse is an invalid value. Both errors carry the key.
UUID uuidText(const nlohmann::json& value, std::string_view key) {
    if (!value.is_string()) throw JsonError::wrongType(std::string(key), "string");
    auto id = UUID::parse(value.get_ref<const std::string&>());
    if (!id) throw JsonError::invalidValue(std::string(key), "not a UUID");
    return *id;
}

UUID requireID(const nlohmann::json& json, std::string_view key) {
    return uuidText(jsonRequire<nlohmann::json>(json, key), key);
}

}  // namespace

// The revision stays 0, and writeState stores only higher revisions, so a caller has to raise it
// to at least 1 before the first write takes effect.
AssistantLocalState AssistantLocalState::fresh(Identity identity, UUID recordingID) {
    AssistantLocalState state;
    state.identity = std::move(identity);
    state.recordingID = recordingID;
    state.createID = UUID::random();
    return state;
}

void to_json(nlohmann::json& json, const AssistantOperation& operation) {
    json = nlohmann::json::object();
    json["id"] = operation.id.uppercase();
    json["path"] = operation.path;
    // The body is raw bytes, while JSON strings must be valid UTF-8; base64 brings it back byte
    // for byte for a resend.
    json["body"] = base64Encode(operation.body);
    if (operation.threadID) json["threadID"] = operation.threadID->uppercase();
    if (operation.runID) json["runID"] = operation.runID->uppercase();
}

void from_json(const nlohmann::json& json, AssistantOperation& operation) {
    operation.id = requireID(json, "id");
    operation.path = jsonRequire<std::string>(json, "path");
    auto body = base64Decode(jsonRequire<std::string>(json, "body"));
    if (!body) throw JsonError::invalidValue("body", "not base64");
    operation.body = std::move(*body);
    // An absent key leaves the field as it was, so the target should be a newly made operation.
    if (auto thread = jsonOptional<nlohmann::json>(json, "threadID"))
        operation.threadID = uuidText(*thread, "threadID");
    if (auto run = jsonOptional<nlohmann::json>(json, "runID")) operation.runID = uuidText(*run, "runID");
}

void to_json(nlohmann::json& json, const AssistantLocalState& state) {
    json = nlohmann::json::object();
    json["identity"] = {{"userID", state.identity.userID}, {"workspaceID", state.identity.workspaceID}};
    json["recordingID"] = state.recordingID.uppercase();
    json["revision"] = state.revision;
    // Built as an object first so that a state without drafts still writes {}, since the reader
    // requires the key.
    nlohmann::json drafts = nlohmann::json::object();
    for (const auto& [chat, text] : state.drafts) drafts[chat.uppercase()] = text;
    json["drafts"] = std::move(drafts);
    if (state.operation) json["operation"] = *state.operation;
    nlohmann::json deleted = nlohmann::json::array();
    for (const UUID& chat : state.deletedThreads) deleted.push_back(chat.uppercase());
    json["deletedThreads"] = std::move(deleted);
    json["deleted"] = state.deleted;
    json["createID"] = state.createID.uppercase();
}

void from_json(const nlohmann::json& json, AssistantLocalState& state) {
    const auto& identity = jsonRequire<nlohmann::json>(json, "identity");
    try {
        state.identity.userID = jsonRequire<std::string>(identity, "userID");
        state.identity.workspaceID = jsonRequire<std::string>(identity, "workspaceID");
    } catch (const JsonError& e) {
        // Adds the outer key, so the error for a missing "userID" also names "identity".
        throw e.prefixedWithKey("identity");
    }
    state.recordingID = requireID(json, "recordingID");
    state.revision = jsonRequire<std::int64_t>(json, "revision");
    state.drafts.clear();
    for (const auto& [chat, text] : jsonRequire<std::map<std::string, std::string>>(json, "drafts")) {
        auto id = UUID::parse(chat);
        if (!id) throw JsonError::invalidValue("drafts", "not a UUID");
        // Keys that differ only in letter case parse to the same id; the one later in the map's
        // text order then wins.
        state.drafts[*id] = text;
    }
    state.operation = jsonOptional<AssistantOperation>(json, "operation");
    state.deletedThreads.clear();
    const auto& deleted = jsonRequire<nlohmann::json>(json, "deletedThreads");
    if (!deleted.is_array()) throw JsonError::wrongType("deletedThreads", "array");
    // Repeated ids collapse in the set.
    for (const auto& chat : deleted) state.deletedThreads.insert(uuidText(chat, "deletedThreads"));
    state.deleted = jsonRequire<bool>(json, "deleted");
    state.createID = requireID(json, "createID");
}

// ---- the journal ----

struct AssistantJournal::Shared {
    // A write from enqueue() that has not started yet: a newer one of the same recording takes its place.
    struct Waiting {
        // Guarded by the mutex while the entry is in the waiting map. Once the job has taken it
        // out, enqueue() can no longer reach it and the job reads it without the lock.
        AssistantLocalState state;
        std::vector<Completion> completions;
    };

    std::shared_ptr<RecordingStore> store;
    Identity identity;
    std::mutex mutex;
    // Holds at most one write per recording, the one a newer enqueue() may still fold into. A
    // queued write that is no longer listed here still runs.
    std::map<UUID, std::shared_ptr<Waiting>> waiting;
    std::set<UUID> setAside;
    // Atomic because storedWrites() reads it without the mutex while the queue may be counting.
    std::atomic<std::uint64_t> stored{0};

    fs::path file(const UUID& recording, std::string_view suffix) const {
        return store->root() / kFolder / (recording.uppercase() + std::string(suffix));
    }

    // Moves an unreadable file out of the way, keeping every earlier copy.
    void moveAside(const UUID& recording, const std::exception& why) {
        // The first bad file becomes "<ID>.corrupt". When that name is taken, a random id goes
        // into the name, because a rename could otherwise replace the earlier copy.
        fs::path target = file(recording, ".corrupt");
        std::error_code ec;
        if (fs::exists(target, ec)) target = file(recording, "-" + UUID::random().uppercase() + ".corrupt");
        fs::rename(file(recording, ".sealed"), target);  // throws: a file we cannot move blocks as before
        {
            // Marked only after the rename went through, so a failed move is not reported as set
            // aside. The mutex is not recursive, so callers must not hold it.
            std::lock_guard lock(mutex);
            setAside.insert(recording);
        }
        log::category("assistant")
            .error(
                "assistant state of recording %{public}s did not read (%{public}s); moved "
                "aside as %{public}s",
                recording.uppercase(), why.what(), target.filename().string());
    }
};

AssistantJournal::AssistantJournal(std::shared_ptr<RecordingStore> store) : shared_(std::make_shared<Shared>()) {
    // Must come before the next line, which moves the store pointer away.
    shared_->identity = store->ownerIdentity();
    shared_->store = std::move(store);
}

const std::shared_ptr<RecordingStore>& AssistantJournal::store() const { return shared_->store; }
const Identity& AssistantJournal::identity() const { return shared_->identity; }

// Only decryption and JSON errors count as an unreadable file and lead to a fresh state. Other
// exceptions, such as a failed rename, pass through to the caller.
AssistantLocalState AssistantJournal::readState(const UUID& recording) const {
    AssistantLocalState state;
    try {
        std::optional<Bytes> plain = shared_->store->assistantState(recording);
        if (!plain) return AssistantLocalState::fresh(shared_->identity, recording);
        state = jsonDecode<AssistantLocalState>(parseJson(*plain));
    } catch (const crypto::CryptoError& e) {
        shared_->moveAside(recording, e);
        return AssistantLocalState::fresh(shared_->identity, recording);
    } catch (const JsonError& e) {
        shared_->moveAside(recording, e);
        return AssistantLocalState::fresh(shared_->identity, recording);
    }
    // Stands outside the try block, so a readable state with the wrong owner or recording is
    // refused and its file stays where it is.
    if (!(state.identity == shared_->identity) || state.recordingID != recording)
        throw RecordingError(RecordingError::Kind::unauthorized);
    return state;
}

// Runs on the queue, since the read, merge and save below must not interleave with another write
// of the recording. If the read moves a bad file aside, the stored side is a fresh state at
// revision 0 and the write goes on from there.
void AssistantJournal::writeState(const AssistantLocalState& state) const {
    if (!(state.identity == shared_->identity)) throw RecordingError(RecordingError::Kind::unauthorized);
    const AssistantLocalState stored = readState(state.recordingID);
    // With revision 5 stored, a write at 5 or 4 returns here without an error and one at 6 goes
    // on. A caller therefore cannot tell a dropped write from a stored one by the outcome.
    if (stored.deleted || stored.revision >= state.revision) return;
    AssistantLocalState merged = state;
    // The caller's state may predate a deletion that is already on disk; the union keeps a deleted
    // chat from coming back.
    merged.deletedThreads.insert(stored.deletedThreads.begin(), stored.deletedThreads.end());
    // Needs the united set: a draft for a chat that only the stored state knows as deleted is
    // dropped too.
    std::erase_if(merged.drafts, [&](const auto& entry) { return merged.deletedThreads.contains(entry.first); });
    // An action run has no thread id, so its operation survives chat deletions.
    if (merged.operation && merged.operation->threadID && merged.deletedThreads.contains(*merged.operation->threadID))
        merged.operation.reset();
    // The deleted chats, the revision and the ids stay in the final state.
    if (merged.deleted) {
        merged.drafts.clear();
        merged.operation.reset();
    }
    const std::string json = writeJson(merged);
    shared_->store->saveAssistantState(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                                       state.recordingID);
    // Reached only when the save did not throw, so failed writes are not counted.
    ++shared_->stored;
}

std::uint64_t AssistantJournal::storedWrites() const { return shared_->stored.load(); }

Task<AssistantLocalState> AssistantJournal::load(UUID recording) const {
    AssistantJournal self = *this;
    co_return co_await withContinuation<AssistantLocalState>([self, recording](Continuation<AssistantLocalState> c) {
        persistenceQueue().post([self, recording, c] {
            try {
                c.resume(self.readState(recording));
            } catch (...) {
                // Hands the error to the awaiting coroutine instead of letting it escape into the
                // queue.
                c.resumeThrowing(std::current_exception());
            }
        });
    });
}

// If revisions 3 and 4 arrive while the job is still waiting, one write runs with revision 4 and
// both completions hear its result.
void AssistantJournal::enqueue(AssistantLocalState state, Completion completion) const {
    const UUID recording = state.recordingID;
    std::shared_ptr<Shared::Waiting> waiting;
    {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->waiting.find(recording);
        if (it != shared_->waiting.end()) {
            // An older or equal state is discarded, yet its completion is still added below and
            // gets the outcome of the newer write.
            if (state.revision > it->second->state.revision) it->second->state = std::move(state);
            it->second->completions.push_back(std::move(completion));
            return;
        }
        waiting = std::make_shared<Shared::Waiting>(Shared::Waiting{std::move(state), {std::move(completion)}});
        shared_->waiting[recording] = waiting;
    }
    AssistantJournal self = *this;
    persistenceQueue().post([self, recording, waiting] {
        {
            std::lock_guard lock(self.shared_->mutex);
            auto it = self.shared_->waiting.find(recording);
            // The pointer is compared because save() may have removed this entry and a later
            // enqueue() put in a new one. Erasing by recording alone would unlist that newer
            // write, and further drafts could not fold into it.
            if (it != self.shared_->waiting.end() && it->second == waiting) self.shared_->waiting.erase(it);
        }
        std::exception_ptr failure;
        try {  // a function on the journal's queue, not a task: the failure goes to every completion
            self.writeState(waiting->state);
        } catch (...) {
            failure = std::current_exception();
        }
        // The mutex is free by now, so a completion may call enqueue() or takeSetAside() itself.
        // An empty completion is skipped.
        for (const Completion& done : waiting->completions)
            if (done) done(failure);
    });
}

Task<void> AssistantJournal::save(AssistantLocalState state) const {
    AssistantJournal self = *this;
    {
        // Draft writes enqueued after this one must not run before it.
        std::lock_guard lock(shared_->mutex);
        // This only unlists the waiting write; its job still runs ahead of this one. Say revision
        // 3 waits, 4 is saved and 5 is enqueued next: were the entry left in place, 5 would go
        // into the job of 3, and the save of 4 would then be dropped as outdated.
        shared_->waiting.erase(state.recordingID);
    }
    co_await withContinuation<void>([self, state = std::move(state)](Continuation<void> c) {
        persistenceQueue().post([self, state, c] {
            try {
                self.writeState(state);
                c.resume();
            } catch (...) {
                c.resumeThrowing(std::current_exception());
            }
        });
    });
}

bool AssistantJournal::takeSetAside(const UUID& recording) const {
    std::lock_guard lock(shared_->mutex);
    // The erase both tests and clears the mark under one lock, so of two callers asking at the
    // same time only one gets true.
    return shared_->setAside.erase(recording) > 0;
}

}  // namespace orvan

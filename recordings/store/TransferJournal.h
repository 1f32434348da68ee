#pragma once

// Uploads of single stored ranges carried out in the background: each intent kept as a sealed file so that it
// survives a restart and can be reconciled with the transfer tasks the system still knows, and each request
// body staged as a private file beside them. Callers choose the folders and the key and serialise their calls.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/Identity.h"

namespace orvan {

enum class TransferPhase { prepared, scheduled, needsReconciliation, needsRetry, canceled };
std::string_view toString(TransferPhase phase);

struct TransferIntent {
    UUID id;
    Identity identity;
    UUID recordingID;
    UUID rangeID;
    TimePoint authorizationUntil;
    TransferPhase phase = TransferPhase::prepared;
    std::optional<std::int64_t> taskID;

    // A fresh id, prepared, no task.
    static TransferIntent make(Identity identity, UUID recordingID, UUID rangeID, TimePoint authorizationUntil);

    // Same user and workspace, strictly before the deadline, and prepared or waiting for a retry.
    bool maySchedule(const Identity& by, TimePoint at) const;
    // RecordingError (unauthorized) when maySchedule refuses; nothing changes then.
    void scheduled(std::int64_t task, const Identity& by, TimePoint at);
    void receivedHTTPCompletion(bool success);
    void reconcileTaskInventory(const std::set<std::int64_t>& liveTasks);
    void cancel() { phase = TransferPhase::canceled; }

    bool operator==(const TransferIntent&) const = default;
};

void to_json(nlohmann::ordered_json& j, const TransferIntent& intent);
void from_json(const nlohmann::json& j, TransferIntent& intent);

class TransferJournal {
public:
    // Makes the folder (0700) with its parents.
    TransferJournal(std::filesystem::path root, crypto::SymmetricKey key);

    void save(const TransferIntent& intent) const;
    // RecordingError (corruptAudio) when the file holds another intent.
    TransferIntent load(const UUID& id) const;
    // RecordingError (invalidTransition) for an intent still scheduled.
    void removeReconciled(const UUID& id) const;
    // Every intent of the folder, in listing order; the first that does not load fails the call.
    std::vector<TransferIntent> all() const;

    std::filesystem::path file(const UUID& id) const { return root_ / (id.uppercase() + ".intent"); }

private:
    std::filesystem::path root_;
    crypto::SymmetricKey key_;
};

struct TransferStaging {
    static constexpr std::string_view suffix = ".upload";

    std::filesystem::path root;

    std::filesystem::path url(const UUID& id) const { return root / (id.uppercase() + std::string(suffix)); }
    std::filesystem::path stage(const Bytes& body, const UUID& id) const;
    void remove(const UUID& id) const;
    // Deletes every staged body whose id is not kept (a name that is no id included); returns how many.
    std::int64_t sweep(const std::set<UUID>& keeping) const;
};

}  // namespace orvan

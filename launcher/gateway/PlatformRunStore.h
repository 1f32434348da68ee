#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Bytes.h"
#include "base/Time.h"
#include "base/async/Task.h"
#include "launcher/gateway/LLMRequest.h"

namespace orvan {

class Executor;

// One launcher AI operation kept on disk from just before its operation is created until it has ended.
// File form: one compact JSON object whose keys are the field names; "request", "id", "actionID" and "body"
// only when set, every other key required; "created" as seconds since 2001-01-01 UTC, "body" as Base64.
struct PlatformRun {
    std::optional<LLMRequest> request;
    std::optional<std::string> id;  // the platform's operation id, once the create call has answered
    std::int64_t cursor = 0;        // sequence number of the last operation event applied
    std::string text;               // the texts of the applied delta events, concatenated
    std::string key;                // upper-case UUID text; the file name and the idempotency key suffix
    std::string subject;
    std::string issuer;
    std::string model;
    std::optional<std::string> actionID;
    TimePoint created{};
    std::optional<Bytes> body;  // JSON bytes of the operation's create body
    bool cancelRequested = false;
    bool terminal = false;

    bool operator==(const PlatformRun&) const = default;
};

void to_json(nlohmann::json& json, const PlatformRun& run);
void from_json(const nlohmann::json& json, PlatformRun& run);

// The folder of pending runs: one file "<key>.json" per run, no index. Plain blocking file work with no state in
// memory, safe on any thread; the gateway reaches it only through PlatformRunStore, which keeps it off the main
// loop.
class PlatformRunFolder {
public:
    // Files beyond this size are not read (they count as unreadable).
    static constexpr std::size_t maxRunFileBytes = 256u << 20;
    // The suffix added to a run file that could not be decoded when it is set aside.
    static constexpr const char* unreadableSuffix = ".unreadable";

    // nullopt: "Orvan/PendingOperations" under the app's Application Support folder. Nothing is created
    // until the first save.
    explicit PlatformRunFolder(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::filesystem::path& directory() const noexcept { return directory_; }

    // Creates the folder (0700) when needed and writes the run's file atomically (0600), replacing an
    // earlier state of the same run. Throws FileError; a key that is not a plain file name (empty, ".",
    // "..", a "/" or a NUL, or longer than 200 bytes) throws FileError without touching the disk.
    void save(const PlatformRun& run) const;
    // Deletes the run's file (only `key` is used); a missing file is no error.
    void remove(const PlatformRun& run) const;
    // The runs of one identity (exact subject and issuer), earliest `created` first; an empty list when the
    // folder does not exist. Only files whose extension is exactly ".json" are read. A file that cannot be
    // decoded is logged and set aside (renamed with unreadableSuffix) and the others are still loaded; a file
    // that cannot be read now is logged and skipped. Throws FileError when the folder cannot be listed.
    std::vector<PlatformRun> load(const std::string& subject, const std::string& issuer) const;

private:
    std::filesystem::path fileFor(const std::string& key, const char* operation) const;

    std::filesystem::path directory_;
};

// The pending runs of the gateway, called on its main loop. Each call does its file work through offload()
// (on `executor` when one is given, for tests) and resumes on the caller's executor, with the folder's
// result or failure.
//
// Writes keep the order of the calls: each takes a ticket when it is called, and a write never lands after a
// later one for the same run (it is dropped instead), nor a save after a later removeAll of its identity.
// A write that has been called is carried out even when its caller is cancelled meanwhile; the caller then
// still waits for it.
class PlatformRunStore {
public:
    explicit PlatformRunStore(std::optional<std::filesystem::path> directory = std::nullopt,
                              Executor* executor = nullptr);

    const std::filesystem::path& directory() const noexcept;
    // The blocking folder underneath: for tests, which set up and look at the disk directly.
    const PlatformRunFolder& folder() const noexcept;

    Task<void> save(PlatformRun run);
    Task<void> remove(PlatformRun run);
    // Deletes the files of every run of one identity (those load() would list).
    Task<void> removeAll(std::string subject, std::string issuer);
    Task<std::vector<PlatformRun>> load(std::string subject, std::string issuer);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace orvan

#pragma once

// The folders an account attached on this computer (grants, kept in the secret store), the matching of a
// claimed work item's sources against them, and the account's journal key. Every secret is read at most once
// per session generation (KeychainCache); every failure is a NativeFailure.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/async/SharedTask.h"
#include "base/async/Task.h"
#include "folders/native/JSON.h"
#include "folders/native/NativeClient.h"
#include "folders/registry/SecretStore.h"

namespace orvan {

struct FolderGrant {
    std::string id;  // the source id: a lowercase UUID made at attach
    std::optional<std::string> nodeID;
    std::optional<std::string> canvasID;
    std::string path;  // symbolic links resolved
    std::string label;

    JSON json() const;
    // Throws JSON::Invalid when a required member is missing or a member has the wrong type.
    static FolderGrant from(const JSON& value);

    bool operator==(const FolderGrant&) const = default;
};

// Secret-store reads and writes per key: one load in flight per key, results (failures too) kept until cleared.
class KeychainCache {
public:
    // Loads run as tasks on `executor` (the thread pool when none).
    explicit KeychainCache(Executor* executor = nullptr);

    // The cached text, or the outcome of `load` (shared by every caller that arrives while it runs). A failure
    // that is not a NativeFailure becomes "KEYCHAIN_UNAVAILABLE".
    Task<std::string> value(std::string key, std::function<Task<std::string>()> load);
    // Runs `write` and keeps `value` (or the failure) under the key.
    Task<void> store(std::string value, std::string key, std::function<Task<void>()> write);
    // Forgets every kept result (the session changed); loads in flight store under their old keys.
    void clear();

private:
    using Result = std::variant<std::string, NativeFailure>;
    struct State {
        std::mutex mutex;
        std::map<std::string, Result> items;
        std::map<std::string, SharedTask<Result>> loading;
    };
    static Task<Result> settle(std::function<Task<std::string>()> load);
    static Task<std::string> valueOf(std::shared_ptr<State> state, Executor* executor, std::string key,
                                     std::function<Task<std::string>()> load);
    static Task<void> storeIn(std::shared_ptr<State> state, std::string value, std::string key,
                              std::function<Task<void>()> write);

    std::shared_ptr<State> state_;
    Executor* executor_;
};

class FolderRegistry {
public:
    static constexpr const char* kGrantsService = "ai.tallwick.orvan.folders";
    static constexpr const char* kJournalService = "ai.tallwick.orvan.journal";

    // The secret store's calls block: they run on `blocking` (the blocking executor when none).
    FolderRegistry(std::shared_ptr<SecretStore> secrets, std::shared_ptr<KeychainCache> cache, std::string origin,
                   Executor* blocking = nullptr);

    // The account's grants, in the order they were saved; "SOURCE_REGISTRY_INVALID" when the stored list does
    // not read.
    Task<std::vector<FolderGrant>> grants(std::string account, std::uint64_t generation);
    // Replaces the stored list as a whole.
    Task<void> save(std::vector<FolderGrant> grants, std::string account, std::uint64_t generation);
    // The grants named by a work item's "sources", in its order; "SOURCE_RELINK_REQUIRED" when one has no grant
    // for the item's node or canvas here.
    Task<std::vector<FolderGrant>> grantsFor(JSON item, std::string account, std::uint64_t generation);
    // The account's journal key (base64 of 32 random bytes), made and stored on first use. A key is made only
    // when the store positively holds none, and a stored key is never replaced.
    Task<std::string> journalKey(std::string account, std::uint64_t generation);

    // Secrets that would not outlive the process are refused ("KEYCHAIN_UNAVAILABLE"): folder work stays off.
    bool available() const { return secrets_->lasting(); }

private:
    std::string accountPart(const std::string& account) const { return origin_ + ":" + account; }
    static Task<std::vector<FolderGrant>> readGrants(std::shared_ptr<SecretStore> secrets,
                                                     std::shared_ptr<KeychainCache> cache, Executor* blocking,
                                                     std::string part, std::uint64_t generation);

    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<KeychainCache> cache_;
    std::string origin_;
    Executor* blocking_;
};

// 16 lowercase hexadecimal digits: the first 8 bytes of the SHA-256 of the text.
std::string shortDigest(std::string_view text);

}  // namespace orvan

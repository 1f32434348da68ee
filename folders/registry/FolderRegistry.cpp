/*
 * Stores an account's folder grants and its journal key in the secret store, and keeps what it
 * read in a cache keyed by session generation. A request goes from FolderRegistry to
 * KeychainCache, which answers from memory, joins a load already running or starts one; the load
 * reads the secret store on the blocking executor. The work runs in static coroutines and lambdas
 * that own copies or shared pointers, so it does not need the registry or the cache object to stay
 * alive. Failures are remembered like values, and a store under the same key replaces either.
 */
#include "folders/registry/FolderRegistry.h"

#include "base/Encoding.h"
#include "base/Random.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "base/async/ThreadPool.h"
#include "os/crypto/Crypto.h"

namespace orvan {

namespace {

// These failures have no HTTP status, and none of the codes used here is one that transient()
// accepts.
NativeFailure failure(const char* code) { return NativeFailure(std::nullopt, code); }

// A missing member and an explicit null both mean absent; any other type than text is an error, so
// "node_id": 5 refuses the grant instead of dropping the member.
std::optional<std::string> optionalText(const JSON& object, std::string_view key) {
    const JSON value = object[key];
    if (value.isNull()) return std::nullopt;
    if (const std::string* text = value.stringRef()) return *text;
    throw JSON::Invalid();
}

const std::string& requiredText(const JSON& object, std::string_view key) {
    const std::string* text = object[key].stringRef();
    if (text == nullptr) throw JSON::Invalid();
    return *text;
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A null executor selects the shared blocking one.
Executor& blockingOr(Executor* blocking) { return blocking ? *blocking : blockingExecutor(); }

// The failure of every call while the secrets would not outlive the process.
template <class T>
Task<T> keychainUnavailable() {
    throw failure("KEYCHAIN_UNAVAILABLE");
    // Never reached, but it makes the function a coroutine, so the failure arrives when the task
    // is awaited and not when the function is called.
    co_return T{};
}

template <>
Task<void> keychainUnavailable<void>() {
    throw failure("KEYCHAIN_UNAVAILABLE");
    co_return;
}

bool matches(const FolderGrant& grant, const JSON& item, const std::string& id) {
    if (grant.id != id) return false;
    // The grant's node id is set here, so an item without "node_id" compares unequal and does not
    // match. A grant for node n1 fits an item whose node_id is n1, whatever canvas the item names.
    if (grant.nodeID && !grant.canvasID) return item["node_id"].string() == grant.nodeID;
    if (grant.canvasID && !grant.nodeID) return item["canvas_id"].string() == grant.canvasID;
    return false;  // both or neither: never matches
}

Task<std::vector<FolderGrant>> noGrants() { co_return std::vector<FolderGrant>{}; }

// Gives one grant for each source, in the order of the sources. A single source without a grant
// fails the whole call, so the caller never gets a shorter list than it asked for.
Task<std::vector<FolderGrant>> pickGrants(Task<std::vector<FolderGrant>> all, JSON item) {
    const std::vector<FolderGrant> grants = co_await std::move(all);
    std::vector<FolderGrant> found;
    // The array is used without a check because grantsFor has already made sure that it exists.
    for (const JSON& source : *item["sources"].arrayRef()) {
        const std::string* id = source["id"].stringRef();
        const FolderGrant* match = nullptr;
        for (const FolderGrant& grant : grants) {
            if (id != nullptr && matches(grant, item, *id)) {
                match = &grant;
                break;
            }
        }
        // A source whose id is missing or is not text also ends here, since it can match no grant.
        if (match == nullptr) throw failure("SOURCE_RELINK_REQUIRED");
        found.push_back(*match);
    }
    co_return found;
}

}  // namespace

JSON FolderGrant::json() const {
    JSON object = JSON::object({{"id", id}});
    // Absent ids are left out rather than written as null; optionalText reads both forms the same
    // way.
    if (nodeID) object.set("node_id", *nodeID);
    if (canvasID) object.set("canvas_id", *canvasID);
    object.set("path", path);
    object.set("label", label);
    return object;
}

FolderGrant FolderGrant::from(const JSON& value) {
    if (!value.isObject()) throw JSON::Invalid();
    return FolderGrant{requiredText(value, "id"), optionalText(value, "node_id"), optionalText(value, "canvas_id"),
                       requiredText(value, "path"), requiredText(value, "label")};
}

KeychainCache::KeychainCache(Executor* executor) : state_(std::make_shared<State>()), executor_(executor) {}

// Turns a failed load into a value, so that the failure can be kept in the cache and handed to
// each caller waiting for the same load. A NativeFailure keeps its own code.
Task<KeychainCache::Result> KeychainCache::settle(std::function<Task<std::string>()> load) {
    try {
        co_return Result(co_await load());
    } catch (const NativeFailure& native) {
        co_return Result(native);
    } catch (...) {
        co_return Result(failure("KEYCHAIN_UNAVAILABLE"));
    }
}

Task<std::string> KeychainCache::value(std::string key, std::function<Task<std::string>()> load) {
    return valueOf(state_, executor_, std::move(key), std::move(load));
}

Task<std::string> KeychainCache::valueOf(std::shared_ptr<State> state, Executor* executor, std::string key,
                                         std::function<Task<std::string>()> load) {
    std::optional<SharedTask<Result>> shared;
    bool mine = false;
    {
        // The lock covers only the look-up and ends before the co_await below: the coroutine may
        // resume on another thread, and a std::mutex must be released by the thread that took it.
        std::lock_guard lock(state->mutex);
        if (auto kept = state->items.find(key); kept != state->items.end()) {
            if (auto* text = std::get_if<std::string>(&kept->second)) co_return *text;
            // A remembered failure is thrown again without a new load. It stays until clear() or a
            // store under this key removes it.
            throw std::get<NativeFailure>(kept->second);
        }
        if (auto running = state->loading.find(key); running != state->loading.end()) {
            // Another caller is already loading this key, so this one waits for that result and
            // its own `load` is never run.
            shared = running->second;
        } else {
            shared.emplace(executor ? *executor : threadPool(), [load = std::move(load)]() { return settle(load); });
            state->loading.emplace(key, *shared);
            mine = true;
        }
    }
    Result result = co_await shared->value();
    // Only the caller that started the load records it. Both maps change under one lock, so no one
    // can find the key in neither of them and start a second load.
    if (mine) {
        std::lock_guard lock(state->mutex);
        state->loading.erase(key);
        state->items.insert_or_assign(key, result);
    }
    if (auto* text = std::get_if<std::string>(&result)) co_return *text;
    throw std::get<NativeFailure>(result);
}

Task<void> KeychainCache::store(std::string value, std::string key, std::function<Task<void>()> write) {
    return storeIn(state_, std::move(value), std::move(key), std::move(write));
}

// Writes first and caches afterwards, so the cache does not hold a value that the secret store has
// yet to accept.
Task<void> KeychainCache::storeIn(std::shared_ptr<State> state, std::string value, std::string key,
                                  std::function<Task<void>()> write) {
    std::optional<NativeFailure> failed;
    try {  // a catch of its own: a native failure is told apart by its type
        co_await write();
    } catch (const NativeFailure& native) {
        failed = native;
    } catch (const CancellationError&) {
        // A cancelled write leaves the cached entry as it was.
        throw;
    } catch (...) {
        failed = failure("KEYCHAIN_UNAVAILABLE");
    }
    {
        std::lock_guard lock(state->mutex);
        if (failed) {
            // The failure replaces an earlier good value, so later reads of this key fail too
            // instead of returning text that may differ from what is stored.
            state->items.insert_or_assign(key, Result(*failed));
        } else {
            state->items.insert_or_assign(key, Result(value));
        }
    }
    if (failed) throw *failed;
}

void KeychainCache::clear() {
    // Declared before the lock, so it is destroyed after it: the old entries are released once the
    // mutex is free again.
    std::map<std::string, Result> released;
    std::lock_guard lock(state_->mutex);
    released.swap(state_->items);
}

FolderRegistry::FolderRegistry(std::shared_ptr<SecretStore> secrets, std::shared_ptr<KeychainCache> cache,
                               std::string origin, Executor* blocking)
    : secrets_(std::move(secrets)), cache_(std::move(cache)), origin_(std::move(origin)), blocking_(blocking) {}

Task<std::vector<FolderGrant>> FolderRegistry::grants(std::string account, std::uint64_t generation) {
    if (!available()) return keychainUnavailable<std::vector<FolderGrant>>();
    return readGrants(secrets_, cache_, blocking_, accountPart(account), generation);
}

Task<std::vector<FolderGrant>> FolderRegistry::readGrants(std::shared_ptr<SecretStore> secrets,
                                                          std::shared_ptr<KeychainCache> cache, Executor* blocking,
                                                          std::string part, std::uint64_t generation) {
    // The generation is part of the key, so a new session reads afresh: generation 3 uses
    // "3:sources:" and generation 4 does not see its entry.
    const std::string key = std::to_string(generation) + ":sources:" + part;
    std::string text = co_await cache->value(key, [secrets, blocking, part]() -> Task<std::string> {
        return offload(blockingOr(blocking), [secrets, part] {
            std::optional<Bytes> stored = secrets->read(kGrantsService, part);
            // No stored item means no grants yet: it reads as an empty list, not as a failure.
            return stored ? textOf(*stored) : std::string("[]");
        });
    });
    std::vector<FolderGrant> list;
    // Decoding happens outside the cache, which holds only the text. One malformed grant fails the
    // whole list, and so does each later call that gets the same text.
    try {
        const JSON value = JSON::parse(text);
        const JSON::Array* elements = value.arrayRef();
        if (elements == nullptr) throw JSON::Invalid();
        for (const JSON& element : *elements) list.push_back(FolderGrant::from(element));
    } catch (const JSON::Invalid&) {
        throw failure("SOURCE_REGISTRY_INVALID");
    }
    co_return list;
}

Task<void> FolderRegistry::save(std::vector<FolderGrant> grants, std::string account, std::uint64_t generation) {
    if (!available()) return keychainUnavailable<void>();
    JSON list = JSON::array();
    for (const auto& grant : grants) list.append(grant.json());
    std::string text = list.text();
    const std::string part = accountPart(account);
    std::shared_ptr<SecretStore> secrets = secrets_;
    Executor* blocking = blocking_;
    // The cache key is built exactly as in readGrants, so the next grants() call of this
    // generation gets the new list without reading the secret store. The two must change together.
    return cache_->store(
        text, std::to_string(generation) + ":sources:" + part, [secrets, blocking, part, text]() -> Task<void> {
            return offload(blockingOr(blocking),
                           [secrets, part, text] { secrets->write(toBytes(text), kGrantsService, part); });
        });
}

Task<std::vector<FolderGrant>> FolderRegistry::grantsFor(JSON item, std::string account, std::uint64_t generation) {
    const JSON::Array* sources = item["sources"].arrayRef();
    // An item without sources needs no grants, so this answers before the secret store is involved
    // and works even while it is unavailable.
    if (!item.isObject() || sources == nullptr || sources->empty()) return noGrants();
    return pickGrants(grants(std::move(account), generation), std::move(item));
}

Task<std::string> FolderRegistry::journalKey(std::string account, std::uint64_t generation) {
    if (!available()) return keychainUnavailable<std::string>();
    const std::string part = accountPart(account);
    std::shared_ptr<SecretStore> secrets = secrets_;
    Executor* blocking = blocking_;
    // The ":journal:" part keeps this entry apart from the grants of the same account and
    // generation, which share the cache.
    return cache_->value(std::to_string(generation) + ":journal:" + part,
                         [secrets, blocking, part]() -> Task<std::string> {
                             return offload(blockingOr(blocking), [secrets, part] {
                                 // A read that throws leaves the lambda here and becomes a failure
                                 // in the cache, so a key that could not be read is not mistaken
                                 // for a missing one and no new key is made.
                                 if (std::optional<Bytes> stored = secrets->read(kJournalService, part))
                                     return textOf(*stored);
                                 // Only a positive "no item" makes a key; a key stored meanwhile by another process
                                 // wins.
                                 const std::string made = base64Encode(secureRandomBytes(32));
                                 // The cached key is what add() returns, not `made`, so that two
                                 // processes which both found no item end up using the same key.
                                 return textOf(secrets->add(toBytes(made), kJournalService, part));
                             });
                         });
}

// Keeps the first 8 of the 32 digest bytes, written as 16 hex digits. At 64 bits two texts could
// in principle share a digest, so it suits marking and counting rather than proving that texts are
// equal.
std::string shortDigest(std::string_view text) {
    Bytes digest = crypto::sha256(text);
    digest.resize(8);
    return hexEncode(digest);
}

}  // namespace orvan

/*
 * Keeps a suite's values in a map behind a mutex and mirrors them to one JSON document. A set or
 * remove that alters the map raises a generation counter, then changed() queues a background write
 * and calls the key's observers on the calling thread. flush(), shared by the writer,
 * synchronize() and the destructor, snapshots the map, writes it with the map unlocked and records
 * which generation reached the disk. The state sits in a Store held by shared pointer, so a queued
 * write can outlive its UserDefaults.
 */
#include "os/defaults/UserDefaults.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/Encoding.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Time.h"
#include "base/async/SerialQueue.h"
#include "os/log/Log.h"
#include "os/paths/AppPaths.h"

namespace orvan {
namespace {

// An object whose sole key is one of these tags stands for a typed value. Changing a tag alters
// how stored documents read back: old bytes would return as a one-key dictionary.
constexpr std::string_view kDataTag = "$data";
constexpr std::string_view kDateTag = "$date";
constexpr std::string_view kDictionaryTag = "$dict";
// A defaults document larger than this is treated as damaged.
constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;
// Bounds the recursion of decode(). Each stored entry starts at depth 0, so in [[1]] the number
// sits at depth 2.
constexpr int kMaxDepth = 256;

const Logger& defaultsLog() { return log::app(); }

// One writer queue for every suite: changes are written shortly after they are made, and changes made
// while a write is queued ride along with it. Its thread ends when no write has come for a while.
SerialQueue& writerQueue() {
    // Never deleted, so the queue object stays valid for changes made while static objects are
    // being destroyed.
    static SerialQueue* queue = new SerialQueue(std::chrono::seconds(2), systemClock());
    return *queue;
}

// MARK: JSON form

bool isTag(const std::string& key) { return key == kDataTag || key == kDateTag || key == kDictionaryTag; }

// Recursive counterpart of decode(). The dereferences rely on the case labels: a typed read of the
// matching type holds a value.
nlohmann::json encode(const DefaultsValue& value) {
    switch (value.type()) {
        case DefaultsValue::Type::boolean: return *value.boolValue();
        case DefaultsValue::Type::integer: return *value.integer();
        case DefaultsValue::Type::real: return *value.doubleValue();
        case DefaultsValue::Type::string: return *value.string();
        case DefaultsValue::Type::data: return nlohmann::json{{std::string(kDataTag), base64Encode(*value.data())}};
        // The text has to keep the clock's full precision. A date that came back rounded would
        // differ when the caller sets the same date again, and set() would take that for a change.
        case DefaultsValue::Type::date: return nlohmann::json{{std::string(kDateTag), formatRFC3339(*value.date(), 9)}};
        case DefaultsValue::Type::array: {
            nlohmann::json out = nlohmann::json::array();
            const auto elements = value.array();
            for (const auto& element : *elements) out.push_back(encode(element));
            return out;
        }
        case DefaultsValue::Type::dictionary: {
            const auto dictionary = *value.dictionary();
            nlohmann::json out = nlohmann::json::object();
            for (const auto& [key, element] : dictionary) out[key] = encode(element);
            // A dictionary that looks like a tagged value is wrapped so it reads back as a dictionary.
            if (dictionary.size() == 1 && isTag(dictionary.begin()->first)) {
                // The dictionary {"$data": "AAAA"} becomes {"$dict": {"$data": "AAAA"}};
                // unwrapped, decode() would turn it into bytes.
                return nlohmann::json{{std::string(kDictionaryTag), std::move(out)}};
            }
            return out;
        }
    }
    return nullptr;
}

// A failure at any level fails the whole value, so load() drops an entry rather than keeping it
// with pieces missing.
std::optional<DefaultsValue> decode(const nlohmann::json& json, int depth = 0) {
    if (depth > kMaxDepth) return std::nullopt;
    switch (json.type()) {
        case nlohmann::json::value_t::boolean: return DefaultsValue(json.get<bool>());
        case nlohmann::json::value_t::number_integer: return DefaultsValue(json.get<std::int64_t>());
        // The parser reports non-negative integers as unsigned, so a stored 42 arrives here and
        // becomes signed again. 9223372036854775808, one past INT64_MAX, becomes a double instead
        // of wrapping to a negative number.
        case nlohmann::json::value_t::number_unsigned: {
            const auto value = json.get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(INT64_MAX)) return DefaultsValue(static_cast<std::int64_t>(value));
            return DefaultsValue(static_cast<double>(value));
        }
        case nlohmann::json::value_t::number_float: return DefaultsValue(json.get<double>());
        case nlohmann::json::value_t::string: return DefaultsValue(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            DefaultsValue::Array out;
            out.reserve(json.size());
            for (const auto& element : json) {
                auto decoded = decode(element, depth + 1);
                if (!decoded) return std::nullopt;
                out.push_back(std::move(*decoded));
            }
            return DefaultsValue(std::move(out));
        }
        case nlohmann::json::value_t::object: {
            // Tags count in one-key objects alone: {"$data": "AAAA", "x": 1} is an ordinary
            // dictionary. A single key that is no tag falls through to the plain case below.
            if (json.size() == 1) {
                const auto first = json.begin();
                const std::string& key = first.key();
                const nlohmann::json& inner = first.value();
                if (key == kDataTag) {
                    // A tag with the wrong kind of content is refused, not read as a plain
                    // dictionary, since encode() wraps real dictionaries of that shape.
                    if (!inner.is_string()) return std::nullopt;
                    auto bytes = base64Decode(inner.get<std::string>());
                    if (!bytes) return std::nullopt;
                    return DefaultsValue(std::move(*bytes));
                }
                if (key == kDateTag) {
                    if (!inner.is_string()) return std::nullopt;
                    auto date = tryParseRFC3339(inner.get<std::string>());
                    if (!date) return std::nullopt;
                    return DefaultsValue(*date);
                }
                // The inner object is taken key by key without testing it for a tag, which undoes
                // exactly one wrap: {"$dict": {"$dict": {}}} gives a dictionary whose key "$dict"
                // holds an empty dictionary.
                if (key == kDictionaryTag) {
                    if (!inner.is_object()) return std::nullopt;
                    DefaultsValue::Dictionary out;
                    for (const auto& [innerKey, element] : inner.items()) {
                        auto decoded = decode(element, depth + 1);
                        if (!decoded) return std::nullopt;
                        out.emplace(innerKey, std::move(*decoded));
                    }
                    return DefaultsValue(std::move(out));
                }
            }
            DefaultsValue::Dictionary out;
            for (const auto& [key, element] : json.items()) {
                auto decoded = decode(element, depth + 1);
                if (!decoded) return std::nullopt;
                out.emplace(key, std::move(*decoded));
            }
            return DefaultsValue(std::move(out));
        }
        default: return std::nullopt;  // null, binary, discarded
    }
}

// MARK: Shared suites

struct Suites {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> byName;
    // Suites forgotten by resetSuitesForTesting stay alive: references to them may still be held.
    std::vector<std::shared_ptr<UserDefaults>> retired;
};

Suites& suites() {
    // Built on first use and never deleted, so the exit handler and late callers still find the
    // table.
    static Suites* value = [] {
        auto* created = new Suites();
        // Changes still queued when the process ends are written on the way out.
        std::atexit([] {
            std::vector<std::shared_ptr<UserDefaults>> live;
            {
                // The lock covers the copying alone, so the file writes below do not hold up a
                // thread calling suite().
                std::lock_guard lock(suites().mutex);
                for (auto& [name, defaults] : suites().byName) live.push_back(defaults);
            }
            for (auto& defaults : live) defaults->synchronize();
        });
        return created;
    }();
    return *value;
}

}  // namespace

// MARK: Observers

struct UserDefaults::ObserverToken::Observer {
    // Key and callback are set before registration and not changed afterwards, so they are read
    // without a lock. The flag is atomic because cancel() may run on another thread than the
    // callbacks.
    std::string key;
    std::function<void()> callback;
    std::atomic<bool> active{true};
};

struct UserDefaults::ObserverToken::Registry {
    std::mutex mutex;
    std::multimap<std::string, std::shared_ptr<Observer>, std::less<>> byKey;

    // Hands out a copy so that changed() can run callbacks with the registry unlocked. A callback
    // may then observe or cancel without deadlock, and the shared pointers keep a removed observer
    // alive until the loop ends.
    std::vector<std::shared_ptr<Observer>> observersOf(std::string_view key) {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Observer>> out;
        auto [first, last] = byKey.equal_range(key);
        for (auto it = first; it != last; ++it) out.push_back(it->second);
        return out;
    }

    // Several observers can share a key, so the match is by pointer within the key's range.
    void remove(const std::shared_ptr<Observer>& observer) {
        std::lock_guard lock(mutex);
        auto [first, last] = byKey.equal_range(observer->key);
        for (auto it = first; it != last; ++it) {
            if (it->second == observer) {
                byKey.erase(it);
                return;
            }
        }
    }
};

UserDefaults::ObserverToken::ObserverToken(std::weak_ptr<Registry> registry, std::shared_ptr<Observer> observer)
    : registry_(std::move(registry)), observer_(std::move(observer)) {}

// The source is left without an observer, so its destructor cancels nothing.
UserDefaults::ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : registry_(std::move(other.registry_)), observer_(std::move(other.observer_)) {}

UserDefaults::ObserverToken& UserDefaults::ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Without this the observer held so far would stay registered with no token left to remove
        // it.
        cancel();
        registry_ = std::move(other.registry_);
        observer_ = std::move(other.observer_);
    }
    return *this;
}

UserDefaults::ObserverToken::~ObserverToken() { cancel(); }

void UserDefaults::ObserverToken::cancel() {
    if (!observer_) return;
    // Cleared before the removal, because changed() may already hold a copy of the list and tests
    // this flag before each call.
    observer_->active = false;
    if (auto registry = registry_.lock()) registry->remove(observer_);
    observer_.reset();
    registry_.reset();
}

// False for a default, moved-from or cancelled token. The registry is not consulted, so a token
// still reports true after its UserDefaults is gone.
bool UserDefaults::ObserverToken::isActive() const { return observer_ && observer_->active; }

// MARK: Store

struct UserDefaults::Store {
    std::string suite;
    // Empty for a suite in memory: changed() then queues no write and flush() succeeds at once.
    std::optional<std::filesystem::path> file;

    // flush() locks writeMutex first and this one inside it; code that took them in the opposite
    // order could deadlock.
    mutable std::mutex mutex;  // guards values, generation, writeQueued
    DefaultsValue::Dictionary values;
    // Counts real changes. Loading leaves it at 0, equal to written, so a suite that was merely
    // read is not written back.
    std::uint64_t generation = 0;
    // True from the posting of a write until the writer starts on it, so at most one post per
    // suite is waiting.
    bool writeQueued = false;

    std::mutex writeMutex;  // guards written, lastWriteFailed; one write at a time
    std::uint64_t written = 0;
    bool lastWriteFailed = false;

    // Set (under writeMutex) once the owning UserDefaults is gone: a write still queued then does nothing.
    bool closed = false;

    std::shared_ptr<ObserverToken::Registry> observers = std::make_shared<ObserverToken::Registry>();

    void load();
    // `fromWriter`: called by the background writer, which must not write for a closed suite.
    bool flush(bool fromWriter = false);
};

// Needs file to be set. It runs inside the constructor, before another thread can reach the store,
// and so takes no lock.
void UserDefaults::Store::load() {
    const std::filesystem::path& path = *file;
    std::optional<Bytes> contents;
    std::string problem;
    try {
        contents = readFileIfExists(path, kMaxFileBytes);
    } catch (const FileError& e) {
        problem = e.what();
    }
    if (!contents && problem.empty()) return;  // no file yet: an empty suite

    if (contents) {
        std::optional<nlohmann::json> json = tryParseJson(*contents);
        if (!json) {
            problem = "not JSON";
        } else if (!json->is_object()) {
            problem = "not a JSON object";
        } else {
            for (const auto& [key, element] : json->items()) {
                // A dropped entry remains in the file until the next write, which rebuilds the
                // document from values.
                if (auto decoded = decode(element)) {
                    values.emplace(key, std::move(*decoded));
                } else {
                    // One unreadable entry does not cost the others.
                    defaultsLog().error("defaults %{public}s: dropped unreadable value for %{public}s", suite, key);
                }
            }
            return;
        }
    }

    values.clear();
    // Three failures lead here: the read threw, the text was not JSON, or its top level was not an
    // object. Renaming keeps the old contents out of the way of the next write; an earlier
    // ".corrupt" file is replaced.
    std::filesystem::path aside = path;
    aside += ".corrupt";
    std::error_code error;
    // The error_code form does not throw, so construction goes on with an empty suite when the
    // move fails.
    std::filesystem::rename(path, aside, error);
    if (error) {
        defaultsLog().error("defaults %{public}s: unreadable file (%{public}s), could not move it aside: %{public}s",
                            suite, problem, error.message());
    } else {
        defaultsLog().error("defaults %{public}s: unreadable file (%{public}s) moved to %{public}s", suite, problem,
                            aside.string());
    }
}

bool UserDefaults::Store::flush(bool fromWriter) {
    if (!file) return true;
    // Held through the whole write, so an older snapshot cannot land on top of a newer one.
    std::lock_guard writeLock(writeMutex);
    if (fromWriter && closed) return true;
    nlohmann::json document = nlohmann::json::object();
    std::uint64_t snapshot = 0;
    {
        // Values and generation are read under one lock, so the document matches the snapshot. The
        // lock ends before the disk work, leaving readers and setters free meanwhile.
        std::lock_guard lock(mutex);
        if (generation == written) return true;
        snapshot = generation;
        for (const auto& [key, value] : values) document[key] = encode(value);
    }
    try {
        createPrivateDirectory(file->parent_path());
        writeFileAtomic(*file, writeJsonPretty(document), FileMode::privateFile);
    } catch (const Error& e) {
        // Only the first of several failures in a row is logged. Since written stays behind, the
        // next change, synchronize() or the destructor tries again.
        if (!lastWriteFailed) defaultsLog().error("defaults %{public}s: write failed: %{public}s", suite, e.what());
        lastWriteFailed = true;
        return false;
    }
    // Takes the snapshot, not the current generation. If the snapshot was 5 and a set() made the
    // generation 6 during the write, written becomes 5 and the next flush still sees a difference.
    written = snapshot;
    lastWriteFailed = false;
    return true;
}

// MARK: UserDefaults

UserDefaults::UserDefaults(std::string suite) : store_(std::make_shared<Store>()) { store_->suite = std::move(suite); }

UserDefaults::UserDefaults(std::string suite, std::filesystem::path file) : UserDefaults(std::move(suite)) {
    store_->file = std::move(file);
    store_->load();
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory(std::string suite) {
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(suite)));
}

UserDefaults::~UserDefaults() {
    store_->flush();
    // Under the write lock: a queued write either finished before this point or sees the suite closed,
    // so nothing is written once the destructor returns.
    std::lock_guard writeLock(store_->writeMutex);
    store_->closed = true;
}

// The reference outlives the temporary pointer because the suite table, or its retired list after
// a reset, keeps the object alive.
UserDefaults& UserDefaults::standard() { return *suite("orvan"); }

std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view name) {
    // Checked before the name becomes part of a path, so a name such as "../escape" is turned
    // away.
    if (!AppPaths::isPlainIdentifier(name)) throw UserDefaultsError("defaults: not a valid suite name");
    Suites& all = suites();
    // Held while the file loads, so two threads asking for a new name get the same object. Two
    // objects over one file would overwrite each other's changes.
    std::lock_guard lock(all.mutex);
    if (auto found = all.byName.find(name); found != all.byName.end()) return found->second;
    const std::filesystem::path file = AppPaths::shared().config() / (std::string(name) + ".json");
    auto defaults = std::make_shared<UserDefaults>(std::string(name), file);
    all.byName.emplace(std::string(name), defaults);
    return defaults;
}

void UserDefaults::resetSuitesForTesting() {
    Suites& all = suites();
    std::vector<std::shared_ptr<UserDefaults>> forgotten;
    {
        std::lock_guard lock(all.mutex);
        for (auto& [name, defaults] : all.byName) forgotten.push_back(defaults);
        all.byName.clear();
    }
    for (auto& defaults : forgotten) defaults->synchronize();
    std::lock_guard lock(all.mutex);
    for (auto& defaults : forgotten) all.retired.push_back(std::move(defaults));
}

const std::string& UserDefaults::suiteName() const { return store_->suite; }

const std::optional<std::filesystem::path>& UserDefaults::file() const { return store_->file; }

// Copies the value under the lock; the typed getters convert that copy unlocked. They return
// nullopt both for an absent key and for another type, and contains() tells the two apart.
std::optional<DefaultsValue> UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(store_->mutex);
    const auto found = store_->values.find(std::string(key));
    if (found == store_->values.end()) return std::nullopt;
    return found->second;
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto v = value(key);
    return v ? v->boolValue() : std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
    auto v = value(key);
    return v ? v->integer() : std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto v = value(key);
    return v ? v->doubleValue() : std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
    auto v = value(key);
    return v ? v->string() : std::nullopt;
}

std::optional<Bytes> UserDefaults::data(std::string_view key) const {
    auto v = value(key);
    return v ? v->data() : std::nullopt;
}

std::optional<DefaultsValue::Date> UserDefaults::date(std::string_view key) const {
    auto v = value(key);
    return v ? v->date() : std::nullopt;
}

std::optional<DefaultsValue::Array> UserDefaults::array(std::string_view key) const {
    auto v = value(key);
    return v ? v->array() : std::nullopt;
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionary(std::string_view key) const {
    auto v = value(key);
    return v ? v->dictionary() : std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view key) const {
    auto v = value(key);
    return v ? v->stringArray() : std::nullopt;
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(store_->mutex);
    return store_->values.find(std::string(key)) != store_->values.end();
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(store_->mutex);
    std::vector<std::string> out;
    out.reserve(store_->values.size());
    for (const auto& [key, value] : store_->values) out.push_back(key);
    return out;
}

DefaultsValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(store_->mutex);
    return store_->values;
}

void UserDefaults::set(std::string_view key, DefaultsValue value) {
    {
        std::lock_guard lock(store_->mutex);
        // Passes a copy, because an existing key still needs value for the comparison and then the
        // move.
        auto [position, inserted] = store_->values.try_emplace(std::string(key), value);
        if (!inserted) {
            if (position->second == value) return;
            position->second = std::move(value);
        }
        ++store_->generation;
    }
    // Called once the lock is released: changed() locks the same non-recursive mutex, and its
    // callbacks may read the suite.
    changed(key);
}

void UserDefaults::remove(std::string_view key) {
    {
        std::lock_guard lock(store_->mutex);
        const auto found = store_->values.find(std::string(key));
        if (found == store_->values.end()) return;
        store_->values.erase(found);
        ++store_->generation;
    }
    changed(key);
}

void UserDefaults::changed(std::string_view key) {
    if (store_->file) {
        bool queue = false;
        {
            std::lock_guard lock(store_->mutex);
            if (!store_->writeQueued) store_->writeQueued = queue = true;
        }
        if (queue) {
            // Captures the store rather than this, so the job stays valid if the UserDefaults is
            // destroyed first.
            writerQueue().post([store = store_] {
                {
                    std::lock_guard lock(store->mutex);
                    // Cleared before flush() takes its snapshot. A change that saw the flag set is
                    // already in that snapshot, and a later one finds it clear and posts another
                    // write.
                    store->writeQueued = false;
                }
                store->flush(true);
            });
        }
    }
    for (const auto& observer : store_->observers->observersOf(key)) {
        if (!observer->active) continue;
        // The change is already stored, so a throwing callback is logged and the remaining
        // observers still run.
        try {
            observer->callback();
        } catch (...) {
            defaultsLog().error("defaults %{public}s: observer of %{public}s threw", store_->suite, key);
        }
    }
}

// Registering does not call the callback; the first call comes with the next change. Dropping the
// returned token removes the observer at once.
UserDefaults::ObserverToken UserDefaults::observe(std::string_view key, std::function<void()> callback) {
    auto observer = std::make_shared<ObserverToken::Observer>();
    observer->key = std::string(key);
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(store_->observers->mutex);
        store_->observers->byKey.emplace(observer->key, observer);
    }
    return ObserverToken(store_->observers, std::move(observer));
}

bool UserDefaults::synchronize() { return store_->flush(); }

}  // namespace orvan

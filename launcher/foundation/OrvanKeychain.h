#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Time.h"
#include "base/async/Offload.h"
#include "launcher/foundation/KeychainStore.h"

namespace orvan {

// The names of one secret: the current item ("<base>.v2<suffix>") and the legacy item ("<base><suffix>"),
// both under the same account. Callers pass OrvanEnvironment::current().storageSuffix() as the suffix.
struct KeychainName {
    std::string service;
    std::string legacyService;
    std::string account;

    KeychainName(std::string_view baseService, std::string account, std::string_view suffix);

    bool operator==(const KeychainName&) const = default;
};

// What the operations of OrvanKeychain throw. what() names the case and status, never a secret.
class KeychainError : public Error {
public:
    enum class Kind {
        status,     // the keychain failed with status()
        refused,    // the current item can be read only after a dialog
        malformed,  // the item holds data that is not a store key
    };

    static KeychainError withStatus(std::int32_t status);
    static KeychainError refused();
    static KeychainError malformed();

    Kind kind() const noexcept { return kind_; }
    // The keychain's status for Kind::status, 0 otherwise.
    std::int32_t status() const noexcept { return status_; }

    bool operator==(const KeychainError& other) const { return kind_ == other.kind_ && status_ == other.status_; }

private:
    KeychainError(Kind kind, std::int32_t status, std::string description);
    Kind kind_;
    std::int32_t status_;
};

// Why a new store folder was started. The texts are shown or logged as they stand.
enum class NewStoreReason { keyRefused, keyMalformed, keyMissing };
std::string_view toString(NewStoreReason reason);
std::optional<NewStoreReason> parseNewStoreReason(std::string_view rawValue);

// What OrvanKeychain reports about a legacy item.
struct KeychainMove {
    struct Moved {
        bool legacyDeleted = false;  // the legacy item is gone (deleted, or already absent)
        bool operator==(const Moved&) const = default;
    };
    struct NewStore {
        std::string folder;
        NewStoreReason because = NewStoreReason::keyMissing;
        bool operator==(const NewStore&) const = default;
    };
    struct Refused {
        bool operator==(const Refused&) const = default;
    };

    std::variant<Moved, NewStore, Refused> value;

    static KeychainMove moved(bool legacyDeleted) { return {Moved{legacyDeleted}}; }
    static KeychainMove newStore(std::string folder, NewStoreReason because) {
        return {NewStore{std::move(folder), because}};
    }
    static KeychainMove refused() { return {Refused{}}; }

    bool operator==(const KeychainMove&) const = default;
};

// The 32-byte key of a sealed store folder; `folder` is none for the store's default folder.
//
// Stored form: a key without a folder is its 32 raw bytes; with a folder, the JSON object
// {"folder": <text>, "key": <standard Base64 of the 32 bytes>}.
struct StoreKey {
    static constexpr std::size_t kKeySize = 32;

    Bytes key;
    std::optional<std::string> folder;

    // The item data of this key.
    Bytes stored() const;
    // Reads item data: exactly 32 bytes are a key without a folder; anything else must be the JSON form with
    // a 32-byte key and a non-empty folder without "/". Throws KeychainError::malformed() otherwise.
    static StoreKey decode(const Bytes& data);

    bool operator==(const StoreKey&) const = default;
};

// Secrets with a current and a legacy name. Reads look for the current item first, fall back to the legacy
// item and move it to the current name, telling `report` of every move. One instance serves the process;
// it holds no state beyond its fields and no lock of its own (races on the first add are resolved by
// taking the winner's item). Every operation is synchronous and may block: run it off the main thread with
// KeychainReading::offMain.
class OrvanKeychain {
public:
    using Report = std::function<void(const KeychainName&, const KeychainMove&)>;
    // 32 bytes from the secure random source; throws when none can be had.
    using KeyMaker = std::function<Bytes()>;

    struct Lookup {
        struct Found {
            Bytes data;
            bool operator==(const Found&) const = default;
        };
        struct Absent {
            bool operator==(const Absent&) const = default;
        };
        struct LegacyRefused {
            bool operator==(const LegacyRefused&) const = default;
        };

        std::variant<Found, Absent, LegacyRefused> value;

        static Lookup found(Bytes data) { return {Found{std::move(data)}}; }
        static Lookup absent() { return {Absent{}}; }
        static Lookup legacyRefused() { return {LegacyRefused{}}; }

        bool operator==(const Lookup&) const = default;
    };

    OrvanKeychain(std::shared_ptr<KeychainStore> current, std::shared_ptr<KeychainStore> legacy, Report report,
                  KeyMaker makeKey = {});

    // The app's keychain: current items with team access, legacy items with the default access, both in the
    // system's secret store.
    static std::shared_ptr<OrvanKeychain> makeDefault(Report report);

    const std::shared_ptr<KeychainStore>& current() const noexcept { return current_; }
    const std::shared_ptr<KeychainStore>& legacy() const noexcept { return legacy_; }

    Lookup lookup(const KeychainName& name) const;
    // The secret, or nullopt when there is none or it can be read only after a dialog.
    std::optional<Bytes> read(const KeychainName& name) const;
    // Stores the data under the current name (update, else add). The legacy item is not touched.
    void write(const Bytes& data, const KeychainName& name) const;
    // Adds the data under the current name only when no current item exists: an existing item is never
    // overwritten, and its data (the winner's) is returned instead of `data`.
    Bytes add(const Bytes& data, const KeychainName& name) const;
    // Whether the items outlive the process (false when the secrets are kept in memory only).
    bool lasting() const { return current_->lasting(); }
    // Removes the current and the legacy item; a name without items is fine.
    void remove(const KeychainName& name) const;
    // Finds, moves or makes the key of a sealed store. `folderInUse` tells whether the store's default folder
    // already holds files; `now` names a new folder when the old key cannot be had.
    StoreKey storeKey(const KeychainName& name, const std::function<bool()>& folderInUse, TimePoint now) const;

private:
    Bytes moveLegacy(const KeychainName& name, const Bytes& data) const;
    StoreKey startNewStore(const KeychainName& name, NewStoreReason reason, TimePoint now) const;
    StoreKey makeAndStore(const KeychainName& name, std::optional<std::string> folder) const;
    void tell(const KeychainName& name, const KeychainMove& move) const;

    std::shared_ptr<KeychainStore> current_;
    std::shared_ptr<KeychainStore> legacy_;
    Report report_;
    KeyMaker makeKey_;
};

// Runs a blocking keychain call on the shared thread pool and resumes the caller on its own executor with
// its value or error.
namespace KeychainReading {
template <class F>
Task<std::invoke_result_t<F&>> offMain(F work) {
    return offload(std::move(work));
}
}  // namespace KeychainReading

}  // namespace orvan

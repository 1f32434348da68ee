#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/Bytes.h"

namespace orvan {

class KeychainBackend;

// Keychain statuses, as the keychain layer reports them.
namespace keychain_status {
inline constexpr std::int32_t kSuccess = 0;
inline constexpr std::int32_t kDuplicateItem = -25299;        // an item with that service and account exists
inline constexpr std::int32_t kItemNotFound = -25300;         // no such item
inline constexpr std::int32_t kInteractionRequired = -25293;  // reading would need the user to confirm
inline constexpr std::int32_t kUserCanceled = -128;           // the user dismissed the keychain's prompt
inline constexpr std::int32_t kDecode = -26275;               // the item's data did not come back as bytes
inline constexpr std::int32_t kNotAvailable = -25291;         // no keychain answers (or it did not answer in time)
inline constexpr std::int32_t kParameter = -50;               // a service or account the keychain cannot hold
inline constexpr std::int32_t kInternal = -26276;             // any other failure of the keychain
}  // namespace keychain_status

// The result of reading one item.
struct KeychainAnswer {
    struct Found {
        Bytes data;
        bool operator==(const Found&) const = default;
    };
    struct Failed {
        std::int32_t status = 0;
        bool operator==(const Failed&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    struct Refused {
        bool operator==(const Refused&) const = default;
    };

    std::variant<Found, Failed, Absent, Refused> value;

    static KeychainAnswer found(Bytes data) { return {Found{std::move(data)}}; }
    static KeychainAnswer failed(std::int32_t status) { return {Failed{status}}; }
    static KeychainAnswer absent() { return {Absent{}}; }
    static KeychainAnswer refused() { return {Refused{}}; }

    bool operator==(const KeychainAnswer&) const = default;
};

// A store of keychain items, each named by a service and an account. Calls are synchronous and may block.
class KeychainStore {
public:
    virtual ~KeychainStore();

    virtual KeychainAnswer read(const std::string& service, const std::string& account) = 0;
    // 0, or kDuplicateItem when the item exists already (nothing changed), or another failure status.
    virtual std::int32_t add(const Bytes& data, const std::string& service, const std::string& account) = 0;
    // 0, or kItemNotFound when there is no such item, or another failure status.
    virtual std::int32_t update(const Bytes& data, const std::string& service, const std::string& account) = 0;
    // 0, or kItemNotFound when there is no such item, or another failure status.
    virtual std::int32_t remove(const std::string& service, const std::string& account) = 0;
    // Whether items outlive the process (false for a memory-only store).
    virtual bool lasting() const { return true; }
};

// The keychain items of the user's session: the four operations on the system's secret store
// (os/keychain). Every call of every FileKeychain in the process runs under one process-wide lock, so
// that the check-then-write of add and update is one step for this process.
//
// The secret store may ask the person (to unlock or create the keyring); a read whose prompt they dismiss is
// answered as refused, a change as kUserCanceled. `access` is kept
// for the callers that choose it, but neither kind changes the stored item: the access-list rewrite of
// `team` items (which would let any program read them) has no counterpart here.
class FileKeychain final : public KeychainStore {
public:
    enum class Access {
        creatorOnly,  // the keychain's default access
        team,         // shared by the apps of the same team
    };

    // Over the process's secret store (makeSystemKeychainBackend()).
    explicit FileKeychain(Access access);
    FileKeychain(Access access, std::shared_ptr<KeychainBackend> backend);

    Access access() const noexcept { return access_; }

    KeychainAnswer read(const std::string& service, const std::string& account) override;
    std::int32_t add(const Bytes& data, const std::string& service, const std::string& account) override;
    std::int32_t update(const Bytes& data, const std::string& service, const std::string& account) override;
    std::int32_t remove(const std::string& service, const std::string& account) override;
    bool lasting() const override;

private:
    Access access_;
    std::shared_ptr<KeychainBackend> backend_;
};

}  // namespace orvan

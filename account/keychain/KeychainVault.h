#pragma once

// KeychainVault: the names of the app's secret items and the one shared keychain of the process, which
// moves items from their legacy names on first read. Every move outcome is recorded once: a line in the
// "keychain" log and an entry of the move history kept in the user defaults ("orvan.keychain.moves", with
// ".production" in production). No secret is ever written to the log, the history or an error text.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Time.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/foundation/OrvanKeychain.h"

namespace orvan {

class Clock;
class UserDefaults;

// The account's secrets: the device identity and device token items of the app keychain.
struct AccountVault {
    std::shared_ptr<OrvanKeychain> keychain;
    KeychainName deviceIdentity;
    KeychainName deviceToken;

    // The saved device token as UTF-8 text; none when there is no item. Blocking; throws KeychainError.
    std::optional<std::string> readDeviceToken() const;
};

// The history of move outcomes in one defaults suite. Recording takes the process-wide lock of the vault,
// so reports from several tasks at once never lose an entry.
class KeychainMoveHistory {
public:
    static constexpr std::size_t kLimit = 50;

    KeychainMoveHistory(std::shared_ptr<UserDefaults> defaults, std::string key, std::function<TimePoint()> now);

    // Logs and appends "<ISO 8601 time> <legacy service> <account>: <text>" unless an entry for the same
    // item and text exists; keeps the newest kLimit entries. Never fails.
    void record(const KeychainName& name, const KeychainMove& move) const;
    // The entries, oldest first (an absent or unreadable value is empty).
    std::vector<std::string> entries() const;

private:
    std::shared_ptr<UserDefaults> defaults_;
    std::string key_;
    std::function<TimePoint()> now_;
};

struct KeychainVault {
    // The base of the account's device items.
    static constexpr std::string_view kDeviceBase = "ai.tallwick.orvan.device";

    // An item name for any secret: service base + ".v2" + suffix, legacy service base + suffix, where the
    // suffix is ".production" in production and empty otherwise.
    static KeychainName itemName(std::string_view base, std::string account);
    static KeychainName itemName(std::string_view base, std::string account, OrvanEnvironment environment);

    // The device identity ("id") and device token ("token") items of the build's environment.
    static const KeychainName& deviceIdentity();
    static const KeychainName& deviceToken();

    // "orvan.keychain.moves" + suffix.
    static std::string movesKey(OrvanEnvironment environment = OrvanEnvironment::current());

    // The history text of a move outcome.
    static std::string reportText(const KeychainMove& move);

    // A keychain over the process's secret store: current items with team access, legacy items with the
    // default access, each move reported to report() with the clock's wall time.
    static std::shared_ptr<OrvanKeychain> keychain(Clock& clock);
    // Records a move outcome in the standard user defaults' history, stamped with now().
    static void report(const KeychainName& name, const KeychainMove& move, const std::function<TimePoint()>& now);

    // The account's vault over the process's keychain.
    static AccountVault accountVault(Clock& clock);
};

}  // namespace orvan

/*
 * Turns the outcome of a keychain move into one log line and one entry of a capped list in the
 * user defaults, and builds the item names that the moves concern. A keychain from keychain()
 * hands its outcomes to report(), which sets up a short-lived history over the standard defaults.
 * The history's record() puts the outcome into words, looks for the same words among the stored
 * entries and writes the longer list back. As each report has a history object of its own, the
 * lock belongs to the process and not to the object.
 */
#include "account/keychain/KeychainVault.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/Bytes.h"
#include "core/service/InjectedTime.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

// The one lock of the process around reading and writing the move history.
std::mutex& historyLock() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// ---- AccountVault ----

std::optional<std::string> AccountVault::readDeviceToken() const {
    auto data = keychain->read(deviceToken);
    if (!data) return std::nullopt;
    return toString(*data);
}

// ---- KeychainMoveHistory ----

KeychainMoveHistory::KeychainMoveHistory(std::shared_ptr<UserDefaults> defaults, std::string key,
                                         std::function<TimePoint()> now)
    : defaults_(std::move(defaults)), key_(std::move(key)), now_(std::move(now)) {}

std::vector<std::string> KeychainMoveHistory::entries() const {
    try {
        return defaults_->stringArray(key_).value_or(std::vector<std::string>{});
    } catch (...) {
        return {};
    }
}

void KeychainMoveHistory::record(const KeychainName& name, const KeychainMove& move) const {
    try {
        const std::string label = name.legacyService + " " + name.account;
        const std::string text = KeychainVault::reportText(move);
        // The part of an entry after its time, so a repeat at a later time still matches. The
        // leading space makes the match start at a whole service name: without it "base item1:
        // moved" would also match an entry for "database item1".
        const std::string tail = " " + label + ": " + text;

        // Held from the read to the write back, or two reports could start from the same list and
        // the later write would drop the other's entry. entries() runs under it and must not lock
        // too, since a std::mutex cannot be taken twice by one thread.
        std::lock_guard lock(historyLock());
        auto list = entries();
        const bool seen = std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
            return entry.size() >= tail.size() && entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
        });
        if (seen) return;
        log::keychain().notice("%{public}s: %{public}s", label, text);
        list.push_back(formatRFC3339(now_()) + tail);
        // With 51 entries the erased range is just the first, which is the oldest.
        if (list.size() > kLimit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kLimit));
        DefaultsValue::Array stored;
        stored.reserve(list.size());
        for (auto& entry : list) stored.emplace_back(std::move(entry));
        defaults_->set(key_, DefaultsValue(std::move(stored)));
    } catch (...) {
        // Recording is best effort: a failure here must never reach the keychain's caller.
    }
}

// ---- KeychainVault ----

KeychainName KeychainVault::itemName(std::string_view base, std::string account, OrvanEnvironment environment) {
    return KeychainName(base, std::move(account), environment.storageSuffix());
}

KeychainName KeychainVault::itemName(std::string_view base, std::string account) {
    return itemName(base, std::move(account), OrvanEnvironment::current());
}

const KeychainName& KeychainVault::deviceIdentity() {
    static const KeychainName name = itemName(kDeviceBase, "id");
    return name;
}

const KeychainName& KeychainVault::deviceToken() {
    static const KeychainName name = itemName(kDeviceBase, "token");
    return name;
}

std::string KeychainVault::movesKey(OrvanEnvironment environment) {
    return "orvan.keychain.moves" + std::string(environment.storageSuffix());
}

// The wording is part of what record() compares, so after a change of text an outcome already
// stored counts as new.
std::string KeychainVault::reportText(const KeychainMove& move) {
    if (const auto* moved = std::get_if<KeychainMove::Moved>(&move.value)) {
        return moved->legacyDeleted ? "moved" : "moved; the old item stays (its delete would have asked)";
    }
    if (const auto* store = std::get_if<KeychainMove::NewStore>(&move.value)) {
        return "new recordings store in Recordings/" + store->folder + " (" + std::string(toString(store->because)) +
               "); the old store and the old item left as they are";
    }
    return "unreadable without a dialog: treated as absent, the old item left as it is";
}

void KeychainVault::report(const KeychainName& name, const KeychainMove& move, const std::function<TimePoint()>& now) {
    // A shared_ptr made from an empty owner only points at the standard defaults and never deletes
    // them.
    const KeychainMoveHistory history(
        std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &UserDefaults::standard()), movesKey(), now);
    history.record(name, move);
}

std::shared_ptr<OrvanKeychain> KeychainVault::keychain(Clock& clock) {
    return OrvanKeychain::makeDefault(
        [now = wallNowOn(clock)](const KeychainName& name, const KeychainMove& move) { report(name, move, now); });
}

AccountVault KeychainVault::accountVault(Clock& clock) {
    return AccountVault{keychain(clock), deviceIdentity(), deviceToken()};
}

}  // namespace orvan

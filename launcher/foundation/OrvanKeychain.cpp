/*
 * Keeps secrets in a current and a legacy store and moves what it finds under the legacy name to
 * the current one. Lookups ask the current store first and turn to the legacy store only when the
 * answer is absent. Items that must not replace another writer's go in by an add that fails on a
 * duplicate; the loser of a race then reads back and returns the winner's data. On top of this,
 * storeKey finds, moves or makes a 32-byte key, and names a new folder when the old key can't be
 * had. Bad statuses become KeychainError; moves, new stores and legacy refusals go to the report
 * callback.
 */
#include "launcher/foundation/OrvanKeychain.h"

#include <ctime>

#include "base/Encoding.h"
#include "base/Json.h"
#include "base/Random.h"

namespace orvan {

namespace ks = keychain_status;

// ---- KeychainName ----

KeychainName::KeychainName(std::string_view baseService, std::string account, std::string_view suffix)
    : service(std::string(baseService) + ".v2" + std::string(suffix)),
      legacyService(std::string(baseService) + std::string(suffix)),
      account(std::move(account)) {}

// ---- KeychainError ----

KeychainError::KeychainError(Kind kind, std::int32_t status, std::string description)
    : Error(std::move(description)), kind_(kind), status_(status) {}

KeychainError KeychainError::withStatus(std::int32_t status) {
    return KeychainError(Kind::status, status, "keychain failed with status " + std::to_string(status));
}

KeychainError KeychainError::refused() {
    return KeychainError(Kind::refused, 0, "keychain item can be read only after a dialog");
}

KeychainError KeychainError::malformed() {
    return KeychainError(Kind::malformed, 0, "keychain item holds no store key");
}

// ---- NewStoreReason ----

std::string_view toString(NewStoreReason reason) {
    // parseNewStoreReason compares against these texts, so rewording one also changes which stored
    // or logged text parses back.
    switch (reason) {
        case NewStoreReason::keyRefused: return "the old key can't be read without a dialog";
        case NewStoreReason::keyMalformed: return "the old item holds no key";
        case NewStoreReason::keyMissing: return "no key for the files already there";
    }
    return "";
}

// The inverse of toString, by trying each reason in turn. The match is exact, and a reason added
// to the enum must be added to this list too, or its text will not parse.
std::optional<NewStoreReason> parseNewStoreReason(std::string_view rawValue) {
    for (auto reason : {NewStoreReason::keyRefused, NewStoreReason::keyMalformed, NewStoreReason::keyMissing}) {
        if (toString(reason) == rawValue) return reason;
    }
    return std::nullopt;
}

// ---- StoreKey ----

Bytes StoreKey::stored() const {
    // The two forms can't be confused: the Base64 text of a 32-byte key is 44 characters by
    // itself, so the JSON form is longer than the 32 raw bytes that decode tests for first.
    if (!folder) return key;
    nlohmann::json object = {{"key", base64Encode(key)}, {"folder", *folder}};
    const std::string text = writeJson(object);
    return Bytes(text.begin(), text.end());
}

StoreKey StoreKey::decode(const Bytes& data) {
    if (data.size() == kKeySize) return StoreKey{data, std::nullopt};
    const auto object = tryParseJson(data);
    if (!object || !object->is_object()) throw KeychainError::malformed();
    const auto keyText = object->find("key");
    const auto folderText = object->find("folder");
    // The type is checked before get_ref below, which would throw the JSON library's own exception
    // on a non-string; this way callers see a KeychainError.
    if (keyText == object->end() || !keyText->is_string()) throw KeychainError::malformed();
    if (folderText == object->end() || !folderText->is_string()) throw KeychainError::malformed();
    auto key = base64Decode(keyText->get_ref<const std::string&>());
    const auto& folder = folderText->get_ref<const std::string&>();
    // The size is checked after decoding, since a 31-byte key also encodes to 44 characters of
    // valid Base64.
    if (!key || key->size() != kKeySize) throw KeychainError::malformed();
    if (folder.empty() || folder.find('/') != std::string::npos) throw KeychainError::malformed();
    return StoreKey{std::move(*key), folder};
}

// ---- OrvanKeychain ----

namespace {

// "rekeyed-" and the time in the ISO 8601 basic form in UTC: "rekeyed-20261216T020000Z".
std::string rekeyedFolderName(TimePoint now) {
    // Fractions of a second are dropped, so 02:03:04.9 gives "020304", and two calls within one
    // second give the same name.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return std::string("rekeyed-") + stamp;
}

Bytes secureKey() { return secureRandomBytes(StoreKey::kKeySize); }

// Turns an answer that brought no data into an exception. lookup and storeKey deal with an absent
// item before they call this; the last line is for the callers whose add met a duplicate and whose
// read then found the item gone again.
[[noreturn]] void throwAnswer(const KeychainAnswer& answer) {
    if (std::holds_alternative<KeychainAnswer::Refused>(answer.value)) throw KeychainError::refused();
    if (const auto* failed = std::get_if<KeychainAnswer::Failed>(&answer.value))
        throw KeychainError::withStatus(failed->status);
    throw KeychainError::withStatus(ks::kDuplicateItem);
}

}  // namespace

// An empty makeKey is replaced by the secure random source, so makeKey_ can be called without a
// check.
OrvanKeychain::OrvanKeychain(std::shared_ptr<KeychainStore> current, std::shared_ptr<KeychainStore> legacy,
                             Report report, KeyMaker makeKey)
    : current_(std::move(current)),
      legacy_(std::move(legacy)),
      report_(std::move(report)),
      makeKey_(makeKey ? std::move(makeKey) : KeyMaker(secureKey)) {}

std::shared_ptr<OrvanKeychain> OrvanKeychain::makeDefault(Report report) {
    return std::make_shared<OrvanKeychain>(std::make_shared<FileKeychain>(FileKeychain::Access::team),
                                           std::make_shared<FileKeychain>(FileKeychain::Access::creatorOnly),
                                           std::move(report));
}

void OrvanKeychain::tell(const KeychainName& name, const KeychainMove& move) const {
    if (report_) report_(name, move);
}

Bytes OrvanKeychain::moveLegacy(const KeychainName& name, const Bytes& data) const {
    // The add comes before the delete, so a failed add leaves the secret where it was. In the
    // other order a failure in between would lose the only copy.
    const std::int32_t added = current_->add(data, name.service, name.account);
    if (added == ks::kSuccess) {
        // A failed delete does not fail the move: later reads find the current item first and
        // don't reach the leftover. The report's flag tells whether it is gone.
        const std::int32_t deleted = legacy_->remove(name.legacyService, name.account);
        tell(name, KeychainMove::moved(deleted == ks::kSuccess || deleted == ks::kItemNotFound));
        return data;
    }
    if (added == ks::kDuplicateItem) {
        // Another writer made the current item meanwhile: its data wins.
        auto winner = current_->read(name.service, name.account);
        // This call moved nothing, so the legacy item stays and no report is sent.
        if (auto* found = std::get_if<KeychainAnswer::Found>(&winner.value)) return std::move(found->data);
        throwAnswer(winner);
    }
    throw KeychainError::withStatus(added);
}

OrvanKeychain::Lookup OrvanKeychain::lookup(const KeychainName& name) const {
    auto current = current_->read(name.service, name.account);
    if (auto* found = std::get_if<KeychainAnswer::Found>(&current.value)) return Lookup::found(std::move(found->data));
    // Only an absent item leads on to the legacy store. A refusal or failure is thrown, because a
    // current item may well exist behind it.
    if (!std::holds_alternative<KeychainAnswer::Absent>(current.value)) throwAnswer(current);

    auto legacy = legacy_->read(name.legacyService, name.account);
    if (auto* found = std::get_if<KeychainAnswer::Found>(&legacy.value))
        return Lookup::found(moveLegacy(name, found->data));
    if (std::holds_alternative<KeychainAnswer::Absent>(legacy.value)) return Lookup::absent();
    if (std::holds_alternative<KeychainAnswer::Refused>(legacy.value)) {
        tell(name, KeychainMove::refused());
        return Lookup::legacyRefused();
    }
    // Only a failed answer is left here, and throwAnswer does not return.
    throwAnswer(legacy);
}

std::optional<Bytes> OrvanKeychain::read(const KeychainName& name) const {
    try {
        auto result = lookup(name);
        if (auto* found = std::get_if<Lookup::Found>(&result.value)) return std::move(found->data);
        return std::nullopt;
    } catch (const KeychainError& error) {
        // A refused current item arrives as an exception and a refused legacy item as a Lookup
        // value; both end up as nullopt. Other errors pass through.
        if (error.kind() == KeychainError::Kind::refused) return std::nullopt;
        throw;
    }
}

void OrvanKeychain::write(const Bytes& data, const KeychainName& name) const {
    std::int32_t status = current_->update(data, name.service, name.account);
    // Add is tried only when update found nothing to change; another update failure is thrown as
    // it is.
    if (status == ks::kItemNotFound) status = current_->add(data, name.service, name.account);
    if (status != ks::kSuccess) throw KeychainError::withStatus(status);
}

void OrvanKeychain::remove(const KeychainName& name) const {
    const std::int32_t status = current_->remove(name.service, name.account);
    // A legacy item left in place would be moved back to the current name by the next lookup.
    legacy_->remove(name.legacyService, name.account);
    if (status != ks::kSuccess && status != ks::kItemNotFound) throw KeychainError::withStatus(status);
}

Bytes OrvanKeychain::add(const Bytes& data, const KeychainName& name) const {
    const std::int32_t added = current_->add(data, name.service, name.account);
    if (added == ks::kSuccess) return data;
    if (added == ks::kDuplicateItem) {
        auto winner = current_->read(name.service, name.account);
        if (auto* found = std::get_if<KeychainAnswer::Found>(&winner.value)) return std::move(found->data);
        throwAnswer(winner);
    }
    throw KeychainError::withStatus(added);
}

StoreKey OrvanKeychain::makeAndStore(const KeychainName& name, std::optional<std::string> folder) const {
    Bytes key = makeKey_();
    // Checked before the add, so a source that gives too few bytes stores nothing.
    if (key.size() != StoreKey::kKeySize) throw Error("secure random source gave no 32-byte key");
    StoreKey made{std::move(key), std::move(folder)};
    const Bytes stored = add(made.stored(), name);
    // Equal bytes mean this key is the stored one. Otherwise another writer won, and its item is
    // decoded: it may name another folder or none, or throw as malformed.
    if (stored == made.stored()) return made;
    return StoreKey::decode(stored);
}

StoreKey OrvanKeychain::startNewStore(const KeychainName& name, NewStoreReason reason, TimePoint now) const {
    const std::string folder = rekeyedFolderName(now);
    StoreKey key = makeAndStore(name, folder);
    // A race winner's key may carry a different folder; then this call started no new store and
    // reports none.
    if (key.folder == folder) tell(name, KeychainMove::newStore(folder, reason));
    return key;
}

StoreKey OrvanKeychain::storeKey(const KeychainName& name, const std::function<bool()>& folderInUse,
                                 TimePoint now) const {
    auto current = current_->read(name.service, name.account);
    if (auto* found = std::get_if<KeychainAnswer::Found>(&current.value)) return StoreKey::decode(found->data);
    if (!std::holds_alternative<KeychainAnswer::Absent>(current.value)) throwAnswer(current);

    auto legacy = legacy_->read(name.legacyService, name.account);
    if (auto* found = std::get_if<KeychainAnswer::Found>(&legacy.value)) {
        // The size is checked before the move. A 16-byte item moved as it is would sit under the
        // current name, and decode would throw on it at each later call. The legacy item is left
        // alone.
        if (found->data.size() != StoreKey::kKeySize) return startNewStore(name, NewStoreReason::keyMalformed, now);
        return StoreKey::decode(moveLegacy(name, found->data));
    }
    if (std::holds_alternative<KeychainAnswer::Refused>(legacy.value)) {
        tell(name, KeychainMove::refused());
        return startNewStore(name, NewStoreReason::keyRefused, now);
    }
    if (!std::holds_alternative<KeychainAnswer::Absent>(legacy.value)) throwAnswer(legacy);

    // Asked only when neither item exists; an empty function counts as not in use. With files
    // present, a new folder keeps the new key apart from files it did not seal.
    const bool inUse = folderInUse ? folderInUse() : false;
    if (!inUse) return makeAndStore(name, std::nullopt);
    return startNewStore(name, NewStoreReason::keyMissing, now);
}

}  // namespace orvan

/*
 * Adapts the shared keychain to the SecretStore interface: read, write and add build the same
 * KeychainName from service, account and the fixed suffix, so all three address one item.
 */
#include "folders/registry/KeychainSecrets.h"

#include <variant>

#include "launcher/foundation/OrvanKeychain.h"

namespace orvan {

KeychainSecrets::KeychainSecrets(std::shared_ptr<OrvanKeychain> keychain, std::string suffix)
    : keychain_(std::move(keychain)), suffix_(std::move(suffix)) {}

std::optional<Bytes> KeychainSecrets::read(const std::string& service, const std::string& account) {
    // lookup tells a refusal from a missing item (it throws KeychainError::refused for the current item).
    OrvanKeychain::Lookup found = keychain_->lookup(KeychainName(service, account, suffix_));
    if (auto* item = std::get_if<OrvanKeychain::Lookup::Found>(&found.value)) return std::move(item->data);
    // A refused legacy item must not fall through to nullopt, which callers take as proof that no
    // item exists and as leave to make a new secret.
    if (std::holds_alternative<OrvanKeychain::Lookup::LegacyRefused>(found.value)) throw KeychainError::refused();
    return std::nullopt;
}

void KeychainSecrets::write(const Bytes& data, const std::string& service, const std::string& account) {
    keychain_->write(data, KeychainName(service, account, suffix_));
}

Bytes KeychainSecrets::add(const Bytes& data, const std::string& service, const std::string& account) {
    return keychain_->add(data, KeychainName(service, account, suffix_));
}

bool KeychainSecrets::lasting() const { return keychain_->lasting(); }

}  // namespace orvan

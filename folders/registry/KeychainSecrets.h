#pragma once

// The app's secret store for folder work: the shared keychain, under the naming rule of all the app's items
// (service + ".v2" + the environment's suffix, legacy items moved on read).

#include <memory>

#include "folders/registry/SecretStore.h"

namespace orvan {

class OrvanKeychain;

class KeychainSecrets final : public SecretStore {
public:
    KeychainSecrets(std::shared_ptr<OrvanKeychain> keychain, std::string suffix);

    std::optional<Bytes> read(const std::string& service, const std::string& account) override;
    void write(const Bytes& data, const std::string& service, const std::string& account) override;
    Bytes add(const Bytes& data, const std::string& service, const std::string& account) override;
    bool lasting() const override;

private:
    std::shared_ptr<OrvanKeychain> keychain_;
    std::string suffix_;
};

}  // namespace orvan

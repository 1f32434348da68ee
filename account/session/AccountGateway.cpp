/*
 * Adapts the launcher's platform provider to the account's gateway interface: attach() packs its
 * four arguments into one PlatformSession for the provider, and detach() passes straight through.
 */
#include "account/session/AccountGateway.h"

#include "launcher/gateway/PlatformProvider.h"

namespace orvan {

namespace {

class ProviderGateway final : public AccountGateway {
public:
    explicit ProviderGateway(std::shared_ptr<PlatformProvider> provider) : provider_(std::move(provider)) {}

    void attach(std::string issuer, std::string subject, URL api,
                std::shared_ptr<PlatformTokenProvider> tokens) override {
        provider_->attach(PlatformSession(std::move(issuer), std::move(subject), std::move(api), std::move(tokens)));
    }
    void detach() override { provider_->detach(); }

private:
    // Shared ownership keeps the provider alive for as long as the gateway exists.
    std::shared_ptr<PlatformProvider> provider_;
};

}  // namespace

std::shared_ptr<AccountGateway> providerGateway(std::shared_ptr<PlatformProvider> provider) {
    return std::make_shared<ProviderGateway>(std::move(provider));
}

}  // namespace orvan

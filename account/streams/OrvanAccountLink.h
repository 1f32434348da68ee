#pragma once

// OrvanAccountLink: the account object as the event streams see it. The streams are made before the account
// (the account drives them), so the link starts empty and is attached once the account exists; it holds the
// account weakly. While unattached, or once the account is gone, nobody is signed in.
//
//   auto link = std::make_shared<OrvanAccountLink>();
//   auto streams = std::make_shared<EventStreams>(link, eventNeighbours, personNeighbours, StreamSetup::standard());
//   collaborators.streams = streams;
//   auto account = OrvanAccount::create(std::move(collaborators));
//   link->attach(account);

#include <memory>

#include "account/streams/StreamAccount.h"

namespace orvan {

class OrvanAccount;

class OrvanAccountLink final : public StreamAccount {
public:
    void attach(std::weak_ptr<OrvanAccount> account) { account_ = std::move(account); }

    std::optional<CachedSession> session() const override;
    URL backendAddress() const override;
    Task<std::optional<std::string>> deviceToken() override;
    std::shared_ptr<PlatformTokenProvider> platformTokens() override;
    std::shared_ptr<JobManager> jobs() override;
    Task<void> verifySession(PlatformTokenBroker::EndReason fallback) override;
    Task<void> deviceRemoved(std::string deviceID) override;

private:
    std::weak_ptr<OrvanAccount> account_;
};

}  // namespace orvan

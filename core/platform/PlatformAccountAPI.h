#pragma once

// PlatformAccountAPI: the client of the account platform's person-level endpoints: the person's access, an
// account's wallet, the model library with the person's picker choices, and the person's devices. A small
// value around one PlatformClient, made on demand while signed in. Every call goes through
// PlatformClient::send with a minimum token validity of 60 seconds, so it shares that client's headers,
// 30-second time-out, single resend after a first 401 and error mapping. A 2xx reply that does not read as
// the expected record fails with OrvanAPIError {200, "invalid_response", not retryable}.
//
// Each returned task keeps its own copy of what it needs: it may be awaited after the API value is gone.

#include <cstddef>
#include <string>
#include <vector>

#include "base/async/Task.h"
#include "core/platform/PlatformAccount.h"
#include "core/service/PlatformClient.h"

namespace orvan {

class PlatformAccountAPI {
public:
    // A paged read asks for pages of this many items and stops after this many pages, without an error.
    static constexpr int kPageLimit = 100;
    static constexpr int kMaxPages = 20;

    explicit PlatformAccountAPI(PlatformClient client) : client_(std::move(client)) {}

    const PlatformClient& client() const noexcept { return client_; }

    // GET "v1/me/access".
    Task<PlatformAccount::Access> access() const;

    // GET "v1/accounts/<id>/wallet", the id in lower case. An account id that is not a UUID fails with
    // OrvanAPIError {0, "invalid_request", not retryable} before anything is sent.
    Task<PlatformAccount::Wallet> wallet(std::string account) const;

    // Every model that "v1/models" lists for the filter (one "kind" pair per kind, then one "capability"
    // pair per capability, in order), across at most kMaxPages pages, in the platform's order.
    Task<std::vector<PlatformAccount::Model>> models(std::vector<std::string> kinds,
                                                     std::vector<std::string> capabilities) const;

    // PUT "v1/models/<id>/visibility" with {"hidden": hidden}; the id stays one path segment (a "/" in it is
    // percent-encoded; an empty id, "." or ".." fails with OrvanAPIError {0, "invalid_request", not
    // retryable} before anything is sent, see core/service/PathSegment.h). The reply's body is not read.
    Task<void> setVisibility(std::string model, bool hidden) const;

    // Every device of "v1/devices", across at most kMaxPages pages, in the platform's order.
    Task<std::vector<PlatformAccount::Device>> devices() const;

    // POST "v1/devices" with {"id": device in lower case, "name": name, "platform": platform} and the
    // caller's idempotency key; returns the device record of the reply.
    Task<PlatformAccount::Device> rename(std::string device, std::string platform, std::string name,
                                         std::string idempotencyKey) const;

private:
    PlatformClient client_;
};

}  // namespace orvan

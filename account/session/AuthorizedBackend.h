#pragma once

// AuthorizedBackend: the one way for any part of the app to call the account backend with a path of its own
// under this machine's device token. Every request carries "Authorization: Bearer <device token>", the
// "X-Orvan-Device" header when the saved session names this device, an optional "Idempotency-Key" and the
// caller's own headers (set last, so they win). Replies come back as bytes for 2xx and as an OrvanAPIError
// otherwise; nothing is retried here (a caller resends with the same idempotency key).
//
//   auto bytes = co_await account->authorizedBackend().request({.method = "POST", .path = "api/v1/guidance/reset",
//                                                               .idempotencyKey = key});

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/URL.h"
#include "base/async/Task.h"

namespace orvan {

class HTTPTransport;

// What a request is sent under: the device token (none while signed out) and this device's id on the account.
struct BackendCredentials {
    std::optional<std::string> deviceToken;
    std::optional<std::string> deviceID;

    bool operator==(const BackendCredentials&) const = default;
};

// Where the credentials come from (the account object). May be called from any thread.
class BackendCredentialSource {
public:
    virtual ~BackendCredentialSource() = default;
    virtual Task<BackendCredentials> backendCredentials() = 0;
};

struct AuthorizedRequest {
    std::string method = "GET";                                // used unchanged
    std::string path;                                          // appended to the backend's address
    std::vector<QueryItem> query;                              // empty: no query part
    std::optional<nlohmann::json> body;                        // sent as JSON with "Content-Type"
    std::optional<std::string> idempotencyKey;                 // "Idempotency-Key"
    std::vector<std::pair<std::string, std::string>> headers;  // set after the others
};

class AuthorizedBackend {
public:
    static constexpr double kRequestTimeoutSeconds = 20;
    static constexpr double kUploadTimeoutSeconds = 60;

    AuthorizedBackend(URL baseURL, std::shared_ptr<HTTPTransport> transport,
                      std::shared_ptr<BackendCredentialSource> credentials);

    // The reply's body for 200...299. Throws OrvanAPIError: {401, "not_authenticated"} without a device
    // token (nothing is sent), {0, "invalid_request"} when no URL can be formed, {0, "network", retryable} for
    // any transport failure (a time-out included) or a reply that is not HTTP, and the decoded error of any
    // other status. CancellationError passes through. Any thread.
    Task<Bytes> request(AuthorizedRequest request) const;

    // PUT of raw bytes with that content type, waiting up to 60 seconds; no query, key or extra headers.
    // Fails as request() does.
    Task<void> upload(std::string path, Bytes body, std::string contentType) const;

    const URL& baseURL() const noexcept { return baseURL_; }

private:
    URL baseURL_;
    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<BackendCredentialSource> credentials_;
};

}  // namespace orvan

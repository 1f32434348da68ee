#pragma once

// PlatformClient: the request sender of the account platform. Joins paths and query pairs onto the
// platform's address, sets the shared headers, asks the token provider for a token with a minimum
// validity, sends with a 30-second time-out, resends once with a fresh token after a 401, and turns every
// failure into one error type. A small value, made on demand from the cached session's platform address.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Bytes.h"
#include "base/URL.h"
#include "base/async/Task.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"
#include "core/service/ServiceDecoder.h"
#include "core/service/TokenProviders.h"

namespace orvan {

class PlatformClient {
public:
    using Query = std::vector<std::pair<std::string, std::string>>;

    // The request time-out of every platform call, and the validity the platform calls ask for, in seconds.
    static constexpr double kTimeoutSeconds = 30;
    static constexpr double kDefaultMinimumValidity = 60;

    PlatformClient(URL baseURL, std::shared_ptr<PlatformTokenProvider> tokens,
                   std::shared_ptr<HTTPTransport> transport);

    const URL& baseURL() const noexcept { return baseURL_; }
    const std::shared_ptr<PlatformTokenProvider>& tokens() const noexcept { return tokens_; }
    const std::shared_ptr<HTTPTransport>& transport() const noexcept { return transport_; }

    // The account service's HTTPS origins (not a client's base address, which comes from the session).
    static const std::string& production();
    static const std::string& staging();

    // The address of a platform path: the path appended as segments (characters not allowed in a path,
    // "?" and "#" among them, percent-encoded), then the query pairs in order (no "?" when empty).
    URL url(std::string_view path, const Query& query = {}) const;

    // What a request carries besides its path and method; each member may be left out.
    struct SendOptions {
        Query query;
        std::optional<nlohmann::json> body;  // sent as JSON; wins over rawBody
        std::optional<Bytes> rawBody;        // sent with contentType, else "application/octet-stream"
        // A large body sent with contentType in place of rawBody, shared by the attempts without a copy.
        std::shared_ptr<const HTTPBodyParts> sharedBody;
        std::optional<std::string> contentType;
        std::optional<std::string> idempotencyKey;  // sent unchanged on the resend after a first 401
        double minimumValidity = kDefaultMinimumValidity;
    };

    // Sends one request and returns the 2xx reply's bytes and response. Failures: OrvanAPIError (a non-2xx
    // reply decoded, "timeout"/"network" for the transport), CancellationError, or the token provider's own
    // error. Safe to await after the client value is gone: the call keeps what it needs.
    //
    //   client.send("v1/devices", "POST", {.body = body, .idempotencyKey = key});
    Task<std::pair<Bytes, HTTPResponse>> send(std::string path, std::string method, SendOptions options) const;
    Task<std::pair<Bytes, HTTPResponse>> send(std::string path, std::string method) const;

    // GET with a minimum validity of 60 seconds, then the reply decoded with the shared service decoder;
    // a reply that does not decode is OrvanAPIError {200, "invalid_response", not retryable}.
    template <class Reply>
    Task<Reply> get(std::string path, Query query = {}) const {
        return getDecoded<Reply>(send(std::move(path), "GET", SendOptions{.query = std::move(query)}));
    }

private:
    template <class Reply>
    static Task<Reply> getDecoded(Task<std::pair<Bytes, HTTPResponse>> request) {
        auto reply = co_await std::move(request);
        std::optional<Reply> decoded;
        try {
            decoded.emplace(decodeServiceReply<Reply>(reply.first));
        } catch (const std::exception&) {}
        if (!decoded) throw OrvanAPIError::invalidResponse(200);
        co_return std::move(*decoded);
    }

    URL baseURL_;
    std::shared_ptr<PlatformTokenProvider> tokens_;
    std::shared_ptr<HTTPTransport> transport_;
};

}  // namespace orvan

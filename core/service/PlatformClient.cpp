/*
 * Sends platform requests with a bearer token and replaces that token once if it is refused.
 * PlatformClient::send resolves the address and passes everything by value to sendWithRetry, which
 * for each attempt builds a request, fetches a token, sends, and then returns, repeats or throws.
 * The client holds no state that changes between calls; the token's state lives in the shared
 * provider.
 */
#include "core/service/PlatformClient.h"

#include "base/Json.h"

namespace orvan {

namespace {

// One prepared request without its token.
HTTPRequest makeRequest(const URL& address, const std::string& method, const PlatformClient::SendOptions& options) {
    HTTPRequest request;
    request.url = address.str();
    request.method = method;
    request.timeoutSeconds = PlatformClient::kTimeoutSeconds;
    request.headers.set("Accept", "application/json");
    if (options.idempotencyKey) request.headers.set("Idempotency-Key", *options.idempotencyKey);
    // At most one body is sent: body first, then sharedBody, then rawBody. A JSON body ignores
    // contentType, while the other two use it and otherwise fall back to a generic binary type.
    if (options.body) {
        request.headers.set("Content-Type", "application/json");
        request.body = toBytes(writeJson(*options.body));
    } else if (options.sharedBody) {
        request.headers.set("Content-Type", options.contentType.value_or("application/octet-stream"));
        // Only the pointer is copied, so a second attempt reuses the same parts.
        request.sharedBody = options.sharedBody;
    } else if (options.rawBody) {
        request.headers.set("Content-Type", options.contentType.value_or("application/octet-stream"));
        request.body = *options.rawBody;
    }
    return request;
}

// A coroutine that takes its arguments by value: they live in its frame, so it does not depend on
// the client that started it.
Task<std::pair<Bytes, HTTPResponse>> sendWithRetry(URL address, std::string method, PlatformClient::SendOptions options,
                                                   std::shared_ptr<PlatformTokenProvider> tokens,
                                                   std::shared_ptr<HTTPTransport> transport) {
    for (int attempt = 0;; ++attempt) {
        // Built again for each attempt because the previous request was moved into the transport.
        // The options are only read, so both attempts carry the same body and idempotency key.
        HTTPRequest request = makeRequest(address, method, options);
        const std::string token = co_await tokens->accessToken(options.minimumValidity);
        request.headers.set("Authorization", "Bearer " + token);
        auto reply = co_await sendMappingFailures(transport, std::move(request));
        const int status = reply.second.status;
        // Only the first 401 leads to a resend. A 401 on attempt 1 falls through to the status
        // check and is thrown as a decoded error, so the loop runs at most twice.
        if (attempt == 0 && status == 401) {
            // Must finish before the next pass asks for a token, so that the provider knows the
            // last one was refused.
            co_await tokens->invalidate();
            continue;
        }
        if (status < 200 || status > 299) throw OrvanAPIError::decode(status, reply.first, reply.second.headers);
        co_return reply;
    }
}

}  // namespace

PlatformClient::PlatformClient(URL baseURL, std::shared_ptr<PlatformTokenProvider> tokens,
                               std::shared_ptr<HTTPTransport> transport)
    : baseURL_(std::move(baseURL)), tokens_(std::move(tokens)), transport_(std::move(transport)) {}

const std::string& PlatformClient::production() {
    static const std::string address = "https://tallwick.ai";
    return address;
}

const std::string& PlatformClient::staging() {
    static const std::string address = "https://staging.tallwick.ai";
    return address;
}

URL PlatformClient::url(std::string_view path, const Query& query) const {
    URL address = baseURL_.appendingPath(path);
    if (query.empty()) return address;
    std::vector<QueryItem> items;
    items.reserve(query.size());
    for (const auto& [name, value] : query) items.push_back(QueryItem{name, value});
    return address.withQueryItems(items);
}

Task<std::pair<Bytes, HTTPResponse>> PlatformClient::send(std::string path, std::string method,
                                                          SendOptions options) const {
    // Worked out before options is moved away, since it reads options.query. This function is not
    // a coroutine, so the address is built at the call and not when the task is awaited.
    URL address = url(path, options.query);
    return sendWithRetry(std::move(address), std::move(method), std::move(options), tokens_, transport_);
}

Task<std::pair<Bytes, HTTPResponse>> PlatformClient::send(std::string path, std::string method) const {
    return send(std::move(path), std::move(method), SendOptions{});
}

}  // namespace orvan

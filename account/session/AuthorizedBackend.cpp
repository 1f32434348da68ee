#include "account/session/AuthorizedBackend.h"

#include "base/Error.h"
#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

OrvanAPIError notAuthenticated() { return OrvanAPIError(401, "not_authenticated", false); }
OrvanAPIError invalidRequest() { return OrvanAPIError(0, "invalid_request", false); }
OrvanAPIError networkFailure() { return OrvanAPIError(0, "network", true); }

// The request's address, or none when the path and query give no usable URL.
std::optional<std::string> requestURL(const URL& base, const std::string& path, const std::vector<QueryItem>& query) {
    try {
        URL url = base.appendingPath(path);
        if (!query.empty()) url = url.withQueryItems(query);
        std::string text = url.str();
        if (!URL::parse(text)) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The bearer every call carries. Set after the caller's headers: a caller's own Authorization never
// replaces the device token.
void authorize(HTTPRequest& request, const BackendCredentials& credentials) {
    request.headers.set("Authorization", "Bearer " + *credentials.deviceToken);
}

// This device's id, when the session has one.
void identifyDevice(HTTPRequest& request, const BackendCredentials& credentials) {
    if (credentials.deviceID) request.headers.set("X-Orvan-Device", *credentials.deviceID);
}

// Sends and judges the reply: the body for 2xx, the decoded error otherwise, "network" for every failure
// without an HTTP answer.
Task<Bytes> sendJudged(std::shared_ptr<HTTPTransport> transport, HTTPRequest request) {
    std::pair<Bytes, HTTPResponse> reply;
    bool failed = false;
    try {  // a catch of its own: a transport's send may throw before its task starts
        reply = co_await transport->send(std::move(request));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed || reply.second.status < 100) throw networkFailure();
    if (reply.second.status >= 200 && reply.second.status <= 299) co_return std::move(reply.first);
    throw OrvanAPIError::decode(reply.second.status, reply.first, reply.second.headers);
}

}  // namespace

AuthorizedBackend::AuthorizedBackend(URL baseURL, std::shared_ptr<HTTPTransport> transport,
                                     std::shared_ptr<BackendCredentialSource> credentials)
    : baseURL_(std::move(baseURL)), transport_(std::move(transport)), credentials_(std::move(credentials)) {}

Task<Bytes> AuthorizedBackend::request(AuthorizedRequest call) const {
    const BackendCredentials credentials = co_await credentials_->backendCredentials();
    if (!credentials.deviceToken) throw notAuthenticated();
    auto url = requestURL(baseURL_, call.path, call.query);
    if (!url) throw invalidRequest();

    HTTPRequest request;
    request.method = call.method;
    request.url = std::move(*url);
    request.timeoutSeconds = kRequestTimeoutSeconds;
    identifyDevice(request, credentials);
    if (call.idempotencyKey) request.headers.set("Idempotency-Key", *call.idempotencyKey);
    for (auto& [name, value] : call.headers) request.headers.set(name, value);
    authorize(request, credentials);
    if (call.body) {
        std::string text;
        try {
            text = call.body->dump();
        } catch (const std::exception&) {
            throw Error("the request body cannot be written as JSON");
        }
        request.headers.set("Content-Type", "application/json");
        request.body = toBytes(text);
    }
    co_return co_await sendJudged(transport_, std::move(request));
}

Task<void> AuthorizedBackend::upload(std::string path, Bytes body, std::string contentType) const {
    const BackendCredentials credentials = co_await credentials_->backendCredentials();
    if (!credentials.deviceToken) throw notAuthenticated();
    auto url = requestURL(baseURL_, path, {});
    if (!url) throw invalidRequest();

    HTTPRequest request;
    request.method = "PUT";
    request.url = std::move(*url);
    request.timeoutSeconds = kUploadTimeoutSeconds;
    identifyDevice(request, credentials);
    authorize(request, credentials);
    request.headers.set("Content-Type", contentType);
    request.body = std::move(body);
    co_await sendJudged(transport_, std::move(request));
}

}  // namespace orvan

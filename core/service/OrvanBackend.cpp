/*
 * Builds and sends the requests of the account backend client. The base address is checked once,
 * at construction, and each request then extends it. sendRequest has makeRequest assemble the
 * request, awaits the transport and lets only a 2xx reply through; other statuses are thrown as
 * decoded errors.
 */
#include "core/service/OrvanBackend.h"

#include "base/Json.h"

namespace orvan {

namespace {

OrvanAPIError insecureEndpoint() { return OrvanAPIError(0, "insecure_endpoint", false); }

URL checkedEndpoint(std::string_view text) {
    const auto parsed = URL::parse(text);
    if (!parsed) throw insecureEndpoint();
    const auto [scheme, host] = rawSchemeAndHost(text);
    if (scheme == "https") return *parsed;
    if (scheme == "http" && (host == "localhost" || host == "127.0.0.1")) return *parsed;
    throw insecureEndpoint();
}

}  // namespace

// A refused address throws from the initialiser list, so no client with an unchecked base address
// can exist.
OrvanBackend::OrvanBackend(std::string_view baseURL, std::shared_ptr<HTTPTransport> transport)
    : baseURL_(checkedEndpoint(baseURL)), transport_(std::move(transport)) {}

const std::string& OrvanBackend::production() {
    static const std::string address = "https://api.tallwick.ai";
    return address;
}

const std::string& OrvanBackend::staging() {
    static const std::string address = "https://api.staging.tallwick.ai";
    return address;
}

const std::string& OrvanBackend::local() {
    static const std::string address = "http://127.0.0.1:8090";
    return address;
}

HTTPRequest OrvanBackend::makeRequest(std::string_view path, std::string_view method,
                                      const std::optional<nlohmann::json>& body,
                                      const std::optional<std::string>& token, const Headers& headers,
                                      const Query& query) const {
    URL address = baseURL_.appendingPath(path);
    if (!query.empty()) {
        std::vector<QueryItem> items;
        items.reserve(query.size());
        for (const auto& [name, value] : query) items.push_back(QueryItem{name, value});
        address = address.withQueryItems(items);
    }
    HTTPRequest request;
    request.url = address.str();
    request.method = std::string(method);
    request.timeoutSeconds = kTimeoutSeconds;
    // Goes in ahead of the caller's entries, while the token and content type follow them.
    request.headers.set("Accept", "application/json");
    for (const auto& [name, value] : headers) request.headers.set(name, value);
    // Set after the caller's entries: a request goes out under the token it was given, never under an
    // Authorization header of the caller's own.
    if (token) request.headers.set("Authorization", "Bearer " + *token);
    // An absent body sends neither bytes nor a content type; a JSON null that is present still
    // counts as a body.
    if (body) {
        request.headers.set("Content-Type", "application/json");
        request.body = toBytes(writeJson(*body));
    }
    return request;
}

// Arguments are taken by value so that they live in the coroutine frame across the suspension. The
// frame holds only a pointer to the client, so a running task does not keep it alive.
Task<std::pair<Bytes, HTTPResponse>> OrvanBackend::sendRequest(std::string path, std::string method,
                                                               std::optional<nlohmann::json> body,
                                                               std::optional<std::string> token, Headers headers,
                                                               Query query) const {
    HTTPRequest request = makeRequest(path, method, body, token, headers, query);
    auto sending = sendMappingFailures(transport_, std::move(request));
    auto reply = co_await std::move(sending);
    const int status = reply.second.status;
    // Redirect statuses that get this far are errors too: a 302 with an empty body becomes
    // "invalid_request".
    if (status < 200 || status > 299) throw OrvanAPIError::decode(status, reply.first, reply.second.headers);
    co_return std::move(reply);
}

// Ignores the document, so its shape never matters. It must stay in this namespace, where
// nlohmann's argument-dependent lookup finds it.
void from_json(const nlohmann::json&, OrvanBackend::Empty&) {}

}  // namespace orvan

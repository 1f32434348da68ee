/*
 * Holds the client's common ground: accepting the base address, building the request skeleton,
 * sending, and turning refusals into errors. A request starts in makeRequest, may get a query
 * through setQuery, and then takes one of two sending paths. checkedBody maps status and service
 * code to a ServiceError, and sendAssistant keeps the code in an AssistantFailure. Both send
 * through sendOnce and give back the raw bytes of a 2xx reply, which the templates in the header
 * decode.
 */
#include "recordings/service/ServiceClient.h"

#include "core/service/OrvanAPIError.h"
#include "core/service/PathSegment.h"

namespace orvan {

namespace {

// The endpoint rule: "https" to any host, or "http" to "localhost" or "127.0.0.1" on any port.
URL acceptedBase(std::string_view text) {
    const auto [scheme, host] = rawSchemeAndHost(text);
    const bool secure = scheme == "https";
    const bool loopback = scheme == "http" && (host == "localhost" || host == "127.0.0.1");
    auto url = URL::parse(text);
    if (!url || !(secure || loopback)) throw ServiceError::insecureEndpoint();
    return *url;
}

// Sends once; an answer that is not HTTP becomes ServiceError::unavailable, every other failure passes.
Task<std::pair<Bytes, HTTPResponse>> sendOnce(std::shared_ptr<HTTPTransport> session, HTTPRequest request) {
    try {
        co_return co_await session->send(std::move(request));
    } catch (const OrvanAPIError& error) {
        if (error.code() != "no_http_response") throw;
    } catch (const HTTPError& error) {
        if (error.kind != HTTPError::Kind::notHTTP) throw;
    }
    // Only an answer that is not HTTP gets here.
    throw ServiceError::unavailable();
}

}  // namespace

ServiceClient::ServiceClient(std::string_view baseURL, std::shared_ptr<HTTPTransport> session,
                             std::optional<std::string> deviceID, std::shared_ptr<StreamTransport> streams)
    : baseURL_(acceptedBase(baseURL)),
      session_(std::move(session)),
      deviceID_(std::move(deviceID)),
      streams_(streams ? std::move(streams) : sharedStreamTransport()),
      now_([] { return std::chrono::system_clock::now(); }) {}

// The copy shares the transports with the original; only the clock differs, and the original keeps
// its own.
ServiceClient ServiceClient::withNow(std::function<TimePoint()> now) const {
    ServiceClient copy = *this;
    copy.now_ = std::move(now);
    return copy;
}

HTTPRequest ServiceClient::makeRequest(std::string_view path, const std::optional<std::string>& token) const {
    HTTPRequest request;
    request.url = baseURL_.appendingPath(path).str();
    request.timeoutSeconds = kRequestTimeoutSeconds;
    request.headers.add("X-Parvels-Library-Scope", "own");
    if (token) request.headers.add("Authorization", "Bearer " + *token);
    if (deviceID_) request.headers.add("X-Orvan-Device", *deviceID_);
    return request;
}

std::string ServiceClient::pathSegment(std::string_view id) {
    auto segment = encodedPathSegment(id);
    // 0 is not an HTTP status; it marks a refusal made here, before anything was sent.
    if (!segment) throw ServiceError::rejected(0);
    return std::move(*segment);
}

// The request carries its address as text, so it is parsed again here. The items replace an
// earlier query instead of adding to it, so they must be handed over together.
void setQuery(HTTPRequest& request, const std::vector<QueryItem>& items) {
    auto url = URL::parse(request.url);
    if (!url) throw ServiceError::rejected(0);
    request.url = url->withQueryItems(items).str();
}

// Static, with the session taken by value: the coroutine owns all it needs and does not depend on
// the client still existing when it resumes.
Task<Bytes> ServiceClient::checkedBody(std::shared_ptr<HTTPTransport> session, HTTPRequest request) {
    auto [body, response] = co_await sendOnce(std::move(session), std::move(request));
    const int status = response.status;
    if (status >= 200 && status <= 299) co_return std::move(body);
    // A body without a code gives "", which matches none of the named codes below, so the status
    // alone decides.
    const std::string code = ServiceError::code(body).value_or("");
    if (status == 401 || status == 403) throw ServiceError::authorizationFailure(body);
    if (status == 402 && code == "usage_limit_reached") throw ServiceError::usageLimitReached();
    if (status == 402 && (code == "insufficient_credit" || code == "capture_budget_exceeded"))
        throw ServiceError::insufficientCredit();
    if (status == 409 && code == "snapshot_changed") throw ServiceError::snapshotChanged();
    if (status == 409 && code == "library_changed") throw ServiceError::libraryChanged();
    if (status == 409 && isLiveCaptureCode(code)) throw ServiceError::checkpointRejected(code);
    // Must stand before the general 404 rule, which would otherwise hide the missing recording. A
    // 404 with "recording_deleted" ends here, a 404 without a known code becomes unavailable, and
    // a 410 without one falls through to rejected(410).
    if ((status == 404 || status == 410) && (code == "recording_not_found" || code == "recording_deleted"))
        throw ServiceError::recordingUnavailable();
    if (status == 404 || status == 501) throw ServiceError::unavailable();
    throw ServiceError::rejected(status);
}

namespace {

Task<Bytes> sendAssistant(std::shared_ptr<HTTPTransport> session, HTTPRequest request) {
    auto [body, response] = co_await sendOnce(std::move(session), std::move(request));
    const int status = response.status;
    if (status >= 200 && status <= 299) {
        if (body.empty()) co_return toBytes("{}");
        co_return std::move(body);
    }
    // The fallback stays whenever the body is not JSON, is not an object, or has a "detail" that
    // is a plain text or lacks a textual "code".
    std::string code = "request_failed";
    if (auto object = tryParseJson(body); object && object->is_object()) {
        auto detail = object->find("detail");
        if (detail != object->end() && detail->is_object()) {
            auto member = detail->find("code");
            if (member != detail->end() && member->is_string()) code = member->get<std::string>();
        }
    }
    // A 403 with "access_revoked" therefore counts as unauthorized, while a 403 with another code
    // stays an AssistantFailure with that code and status.
    if (status == 401 || code == "access_revoked") throw ServiceError::unauthorized();
    throw AssistantFailure(code, status);
}

}  // namespace

// Not a coroutine itself: the request is built during the call, and the returned task holds its
// own share of the session, not a pointer to the client. An error from setQuery is thus thrown at
// the call and not when the task is awaited.
Task<Bytes> ServiceClient::assistantBody(std::string path, std::string token, std::string method,
                                         std::optional<Bytes> body, std::optional<UUID> after,
                                         std::vector<QueryItem> query) const {
    HTTPRequest request = makeRequest("api/v1/" + path, token);
    // Goes behind the caller's items, and before the query is set, because setQuery replaces the
    // whole query.
    if (after) query.push_back({"after", after->uppercase()});
    if (!query.empty()) setQuery(request, query);
    request.method = std::move(method);
    // Presence counts, not length: an empty body that was given still gets its Content-Type.
    if (body) {
        request.body = std::move(*body);
        request.headers.set("Content-Type", "application/json");
    }
    return sendAssistant(session_, std::move(request));
}

}  // namespace orvan

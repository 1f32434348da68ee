/*
 * Sends one HTTP request per call and turns the outcome into the reply's bytes or an exception.
 * The public send hands the shared, unchanging settings to a static coroutine, which fetches
 * credentials, checks the address, builds the request, awaits the reply, feeds the clock and only
 * then judges the status. Because of that order, a refused request still gives the clock a sample.
 */
#include "recordings/live/LaneTransport.h"

#include "base/URL.h"
#include "base/async/Attempt.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/ServiceError.h"

namespace orvan {

URLSessionLaneTransport::URLSessionLaneTransport(std::shared_ptr<HTTPTransport> session, std::string_view baseURL,
                                                 std::shared_ptr<ServerClock> clock,
                                                 std::function<bool()> cellularAllowed,
                                                 std::optional<std::string> deviceID, CredentialsSource credentials,
                                                 ServerClock::Now nowMs) {
    // Trailing slashes go because each path brings its own leading one.
    std::string origin(baseURL);
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    shared_ = std::make_shared<const Shared>(Shared{std::move(session), std::move(origin), std::move(credentials),
                                                    std::move(cellularAllowed), std::move(deviceID), std::move(clock),
                                                    std::move(nowMs)});
}

Task<Bytes> URLSessionLaneTransport::send(std::string method, std::string path, std::optional<Bytes> body,
                                          HTTPHeaders headers) {
    // The coroutine holds its own reference to the settings, so it does not depend on this object
    // outliving the request.
    return sent(shared_, std::move(method), std::move(path), std::move(body), std::move(headers));
}

Task<Bytes> URLSessionLaneTransport::sent(std::shared_ptr<const Shared> shared, std::string method, std::string path,
                                          std::optional<Bytes> body, HTTPHeaders headers) {
    const std::optional<Credentials> credentials = co_await shared->credentials();
    // Thrown before anything is sent, and marked retryable because the source is asked again on
    // the next call.
    if (!credentials) throw LaneError(0, "no_credentials", true);
    const std::string address = shared->origin + path;
    if (!URL::parse(address)) throw LaneError(0, "invalid_url", false);

    HTTPRequest request;
    request.method = method;
    request.url = address;
    if (body) request.body = std::move(*body);
    // The comparison is case-sensitive: "PUT" gets 30 seconds, "put" gets 15.
    request.timeoutSeconds = method == "PUT" ? kPutTimeoutSeconds : kTimeoutSeconds;
    request.headers.set("Authorization", "Bearer " + credentials->token);
    request.headers.set("X-Native-Authorization", credentials->nativeAuthorization);
    if (shared->deviceID) request.headers.set("X-Orvan-Device", *shared->deviceID);
    for (auto& [name, value] : headers.fields) request.headers.set(name, value);

    // Read after the credentials have arrived, so that waiting for them does not widen the
    // interval the clock is given.
    const double sentAt = shared->nowMs();
    // No reply: the transport's own failure is not kept.
    auto sent = co_await attemptUnlessCancelled(shared->session->send(std::move(request)));
    // Cancellation does not end up here; it leaves the coroutine as its own exception.
    if (!sent.succeeded()) throw LaneError(0, "network_error", true);
    std::optional<std::pair<Bytes, HTTPResponse>>& reply = sent.value;
    const double receivedAt = shared->nowMs();
    const std::optional<std::string> stamp = reply->second.headers.value("x-server-time-ms");
    // A reply without the header is still reported, with no server time.
    shared->clock->observe(stamp ? ServerClock::parseHeader(*stamp) : std::nullopt, sentAt, receivedAt);

    const int status = reply->second.status;
    if (status >= 200 && status <= 299) co_return std::move(reply->first);
    // An HTTP refusal is never marked retryable here, not even a 503; the caller has the status
    // and code to decide by.
    throw LaneError(status, ServiceError::laneCode(reply->first), false);
}

std::shared_ptr<URLSessionLaneTransport> laneTransport(const ServiceClient& client,
                                                       std::function<bool()> cellularAllowed,
                                                       URLSessionLaneTransport::CredentialsSource credentials) {
    return std::make_shared<URLSessionLaneTransport>(
        client.session(), client.baseURL().str(), std::make_shared<ServerClock>(ServerClock::wallMilliseconds),
        std::move(cellularAllowed), client.deviceID(), std::move(credentials));
}

}  // namespace orvan

/*
 * Sends one authenticated JSON request and turns every outcome but cancellation into either the
 * reply's payload or a NativeFailure. The public methods hand copies of the members to static
 * coroutines, so a running request does not depend on the client object staying alive. A request
 * passes through the session (token, device), the address check, the transport, the size cap, the
 * parser and the status check, in that order. The scoped form wraps the plain one between two
 * looks at the session generation.
 */
#include "folders/native/NativeClient.h"

#include <algorithm>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/URL.h"
#include "core/service/HTTPTransport.h"

namespace orvan {

namespace {

std::string describe(const std::optional<int>& status, const std::string& code) {
    std::string text = "native work request failed: " + code;
    if (status) text += " (HTTP " + std::to_string(*status) + ")";
    return text;
}

NativeFailure sessionChanged() { return NativeFailure(std::nullopt, "SESSION_CHANGED"); }

}  // namespace

// The base class is initialised first, so describe() reads the code before it is moved into the
// member.
NativeFailure::NativeFailure(std::optional<int> status, std::string code, std::optional<std::int64_t> retryAfter)
    : Error(describe(status, code)), status(status), code(std::move(code)), retryAfter(retryAfter) {}

bool NativeFailure::transient() const {
    // The status alone is enough here: a 503 counts as transient whatever code the service sent
    // with it.
    if (status && (*status == 429 || *status >= 500)) return true;
    return code == "CONNECTION_FAILED" || code == "ZABRIN_CONNECTION_FAILED" || code == "INVALID_RESPONSE";
}

std::optional<std::string> safeCode(std::string_view code) {
    if (code.empty() || code.size() > 80) return std::nullopt;
    for (char c : code) {
        // One byte outside the set refuses the whole code; nothing is stripped or replaced. "A-B"
        // is absent, not "AB".
        const bool ok = text::isASCIIAlphanumeric(c) || c == '_';
        if (!ok) return std::nullopt;
    }
    return std::string(code);
}

std::optional<std::int64_t> retryAfterSeconds(std::string_view value) {
    const auto number = parseDecimalInteger(value);
    if (!number) return std::nullopt;
    // Zero and negative delays become 1 and long ones 300, so "-5" gives 1 and "900" gives 300.
    return std::clamp<std::int64_t>(*number, 1, 300);
}

NativeClient::NativeClient(std::string baseURL, std::shared_ptr<HTTPTransport> transport,
                           std::shared_ptr<NativeSession> session)
    : baseURL_(std::move(baseURL)), transport_(std::move(transport)), session_(std::move(session)) {}

Task<JSON> NativeClient::call(std::string path, std::optional<JSON> body) const {
    return send(baseURL_, transport_, session_, std::move(path), std::move(body));
}

Task<JSON> NativeClient::scoped(std::uint64_t generation, std::string path, std::optional<JSON> body) const {
    return sendScoped(*this, generation, std::move(path), std::move(body));
}

Task<JSON> NativeClient::sendScoped(NativeClient client, std::uint64_t generation, std::string path,
                                    std::optional<JSON> body) {
    if (co_await client.session_->generation() != generation) throw sessionChanged();
    JSON reply = co_await client.call(std::move(path), std::move(body));
    // The generation is asked for again because the session can change while the request is out; a
    // reply fetched for the earlier session must not reach the caller.
    if (co_await client.session_->generation() != generation) throw sessionChanged();
    co_return reply;
}

Task<JSON> NativeClient::send(std::string baseURL, std::shared_ptr<HTTPTransport> transport,
                              std::shared_ptr<NativeSession> session, std::string path, std::optional<JSON> body) {
    std::optional<std::string> token = co_await session->token();
    if (!token) throw NativeFailure(401, "not_authenticated");

    std::string_view base = baseURL;
    while (!base.empty() && base.front() == '/') base.remove_prefix(1);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string address = std::string(base) + path;
    if (!URL::parse(address)) throw NativeFailure(std::nullopt, "INVALID_REQUEST");

    HTTPRequest request;
    request.method = body ? "POST" : "GET";
    request.url = std::move(address);
    request.timeoutSeconds = kTimeoutSeconds;
    request.headers.set("Authorization", "Bearer " + *token);
    if (std::optional<std::string> device = co_await session->device()) request.headers.set("X-Orvan-Device", *device);
    request.headers.set("Accept", "application/json");
    if (body) {
        request.headers.set("Content-Type", "application/json");
        request.body = body->data(false);
    }

    const std::size_t cap = path == kClaimPath ? kClaimReplyCap : kReplyCap;
    std::optional<std::pair<Bytes, HTTPResponse>> reply;
    bool tooLarge = false;
    try {  // a catch of its own: an over-large reply is told apart by its type
        reply = co_await transport->send(std::move(request));
    } catch (const CancellationError&) {
        // Cancellation passes through unchanged. Caught below, it would become CONNECTION_FAILED,
        // which transient() reports as worth another try.
        throw;
    } catch (const ResponseTooLargeError&) {
        tooLarge = true;  // the transport's own cap (16 MiB) is the claim's cap
    } catch (...) {}
    if (tooLarge) throw NativeFailure(std::nullopt, "RESPONSE_TOO_LARGE");
    if (!reply) throw NativeFailure(std::nullopt, "CONNECTION_FAILED");
    auto& [bytes, response] = *reply;

    std::optional<std::int64_t> retryAfter;
    if (std::optional<std::string> value = response.headers.value("Retry-After"))
        retryAfter = retryAfterSeconds(*value);
    // The size is checked before parsing and before the status, so an over-large error reply gives
    // RESPONSE_TOO_LARGE without its HTTP status.
    if (bytes.size() > cap) throw NativeFailure(std::nullopt, "RESPONSE_TOO_LARGE");

    JSON json;
    try {
        json = JSON::parse(bytes);
    } catch (const JSON::Invalid&) {
        // Unreadable text becomes null rather than an error at this point, because an error status
        // must still be reported as such: a 503 with an HTML page ends as HTTP_503, while a 200
        // with the same page ends as INVALID_RESPONSE.
        json = JSON();
    }

    if (response.status < 200 || response.status > 299) {
        std::optional<std::string> code;
        JSON error = json["error"];
        if (const std::string* text = error["code"].stringRef()) code = safeCode(*text);
        throw NativeFailure(response.status, code ? *code : "HTTP_" + std::to_string(response.status), retryAfter);
    }
    if (!json.isObject()) throw NativeFailure(std::nullopt, "INVALID_RESPONSE");
    // Presence decides, not the value: {"data":null} returns null, not the surrounding object.
    if (json.has("data")) co_return json["data"];
    co_return json;
}

}  // namespace orvan

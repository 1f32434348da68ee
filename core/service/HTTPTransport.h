#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "base/Bytes.h"
#include "base/async/Task.h"
#include "core/service/OrvanAPIError.h"
#include "os/http/HTTP.h"

namespace orvan {

// Sends one prepared request and gives back the reply's body and response. It neither inspects the status
// nor retries: a non-2xx reply is a normal result. Failures are the HTTP client's own (HTTPError with its
// kind, CancellationError for a cancelled task) or an OrvanAPIError.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) = 0;
};

// The transport over an HTTPSession (by default the process's shared session, so all service calls share
// one connection pool). The session is not owned. Bodies of more than `maxBytes` fail with
// ResponseTooLargeError.
class URLSessionTransport final : public HTTPTransport {
public:
    explicit URLSessionTransport(HTTPSession& session = HTTPSession::shared(),
                                 std::size_t maxBytes = HTTPSession::kMaxDataBytes)
        : session_(&session), maxBytes_(maxBytes) {}

    HTTPSession& session() const { return *session_; }

    // Passes the client's failures through unchanged, except an answer that is not HTTP, which becomes
    // OrvanAPIError {0, "no_http_response", retryable}.
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override;

private:
    HTTPSession* session_;
    std::size_t maxBytes_;
};

// Awaits `transfer` and maps its failures the way the service clients report them: OrvanAPIError and task
// cancellation pass through unchanged, a time-out becomes OrvanAPIError::transport("timeout"), a reply too
// large to read OrvanAPIError {0, "response_too_large", not retryable}, and any other failure (including a
// transfer the HTTP client itself cancelled) OrvanAPIError::transport("network").
template <class T>
Task<T> mappingTransportFailures(Task<T> transfer) {
    std::optional<OrvanAPIError> failure;
    try {  // a catch of its own: each failure is told apart by its type
        co_return co_await std::move(transfer);
    } catch (const OrvanAPIError&) {
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const HTTPError& error) {
        failure = OrvanAPIError::transport(error.kind == HTTPError::Kind::timedOut ? "timeout" : "network");
    } catch (const ResponseTooLargeError&) {
        failure = OrvanAPIError(0, "response_too_large", false);
    } catch (const std::exception&) {
        failure = OrvanAPIError::transport("network");
    }
    throw *failure;
}

// Sends once through `transport` and maps its failures the way both service clients report them:
// OrvanAPIError and task cancellation pass through unchanged, a time-out becomes
// OrvanAPIError::transport("timeout"), and any other failure (including a transfer the HTTP client itself
// cancelled) OrvanAPIError::transport("network").
Task<std::pair<Bytes, HTTPResponse>> sendMappingFailures(std::shared_ptr<HTTPTransport> transport, HTTPRequest request);

// The process's transport over the shared session.
std::shared_ptr<HTTPTransport> sharedTransport();

}  // namespace orvan

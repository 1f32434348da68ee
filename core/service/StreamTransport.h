#pragma once

// Opens long-lived HTTP streams for the event stream follower.

#include <memory>

#include "base/async/Task.h"
#include "os/http/HTTP.h"

namespace orvan {

// Starts a request and returns, once the answer's head has arrived, the response and its body as a stream of
// byte chunks. The body ends normally at its end or with the transport's failure; when the consumer drops it,
// the transport stops reading.
class StreamTransport {
public:
    virtual ~StreamTransport() = default;
    virtual Task<StreamedResponse> open(HTTPRequest request) = 0;
};

// The production transport over an HTTPSession (not owned). The body is handed on as the connection delivers it
// (at most the client's buffer, 16 KiB, a chunk): a framer sees each line as soon as the bytes that end it have
// arrived, and carries a partial line over to the next chunk. Comment lines of an event stream are dropped as
// they are read (they still count as progress for the request's time-out).
class URLSessionStreamTransport final : public StreamTransport {
public:
    // The settings of the client for long-lived streams: the idle time-out that a request has unless it sets
    // its own, and the time allowed for a whole request, stream included.
    static constexpr double idleTimeoutSeconds = 60;
    static constexpr double transferTimeoutSeconds = 360;

    explicit URLSessionStreamTransport(HTTPSession& session = URLSessionStreamTransport::session())
        : session_(&session) {}

    // The shared client for streams, made on first use and kept for the life of the process.
    static HTTPSession& session();

    // Fails with StreamError::transport("no_http_response") when no HTTP answer can come; other failures of the
    // client (HTTPError, CancellationError) pass through. A request without a whole-transfer limit gets
    // transferTimeoutSeconds.
    Task<StreamedResponse> open(HTTPRequest request) override;

    HTTPSession& client() const { return *session_; }

private:
    HTTPSession* session_;
};

// The process's stream transport over the shared stream client.
std::shared_ptr<StreamTransport> sharedStreamTransport();

}  // namespace orvan

#include "core/service/StreamTransport.h"

#include "core/service/EventStreamFollower.h"

namespace orvan {

namespace {

Task<StreamedResponse> openOn(HTTPSession* session, HTTPRequest request) {
    if (!request.transferTimeoutSeconds)
        request.transferTimeoutSeconds = URLSessionStreamTransport::transferTimeoutSeconds;
    std::optional<StreamedResponse> opened;
    try {
        // Keep-alive comments end where the bytes are read: they still refresh the request's time-out without
        // progress (the stall limit), but wake no reader.
        opened.emplace(co_await session->stream(std::move(request), {.dropEventStreamComments = true}));
    } catch (const HTTPError& error) {
        if (error.kind != HTTPError::Kind::notHTTP) throw;
    }
    if (!opened) throw StreamError::transport("no_http_response");

    // The body goes on as the connection delivers it: the framers carry a partial line from one chunk to the
    // next, and the client's body stream is bounded (a slow reader holds the transfer back) and stops the
    // transfer when the reader drops it.
    co_return std::move(*opened);
}

}  // namespace

HTTPSession& URLSessionStreamTransport::session() {
    // On the shared session's engine: the thread that the account's event streams keep awake also serves the
    // requests sent meanwhile.
    static HTTPSession streams(HTTPSession::shared(), std::nullopt);
    return streams;
}

Task<StreamedResponse> URLSessionStreamTransport::open(HTTPRequest request) {
    return openOn(session_, std::move(request));
}

std::shared_ptr<StreamTransport> sharedStreamTransport() {
    static const std::shared_ptr<StreamTransport> transport = std::make_shared<URLSessionStreamTransport>();
    return transport;
}

}  // namespace orvan

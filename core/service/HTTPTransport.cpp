/*
 * Sends an HTTP request through a session, turning only the failure kind notHTTP into an API error
 * of its own; sendMappingFailures() puts a further failure mapping around a given transport.
 */
#include "core/service/HTTPTransport.h"

#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

Task<std::pair<Bytes, HTTPResponse>> sendThrough(HTTPSession* session, HTTPRequest request, std::size_t maxBytes) {
    try {
        auto transfer = session->data(std::move(request), maxBytes);
        co_return co_await std::move(transfer);
    } catch (const HTTPError& error) {
        // Other kinds are rethrown unchanged, while notHTTP leaves the handler and reaches the
        // throw at the end.
        if (error.kind != HTTPError::Kind::notHTTP) throw;
    }
    throw OrvanAPIError(0, "no_http_response", true);
}

}  // namespace

Task<std::pair<Bytes, HTTPResponse>> URLSessionTransport::send(HTTPRequest request) {
    return sendThrough(session_, std::move(request), maxBytes_);
}

Task<std::pair<Bytes, HTTPResponse>> sendMappingFailures(std::shared_ptr<HTTPTransport> transport,
                                                         HTTPRequest request) {
    auto sending = mappingTransportFailures(transport->send(std::move(request)));
    co_return co_await std::move(sending);
}

// Built on the first call and shared by later ones.
std::shared_ptr<HTTPTransport> sharedTransport() {
    static const std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
    return transport;
}

}  // namespace orvan

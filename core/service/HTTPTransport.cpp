#include "core/service/HTTPTransport.h"

#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

Task<std::pair<Bytes, HTTPResponse>> sendThrough(HTTPSession* session, HTTPRequest request) {
    try {
        auto transfer = session->data(std::move(request));
        co_return co_await std::move(transfer);
    } catch (const HTTPError& error) {
        if (error.kind != HTTPError::Kind::notHTTP) throw;
    }
    throw OrvanAPIError(0, "no_http_response", true);
}

}  // namespace

Task<std::pair<Bytes, HTTPResponse>> URLSessionTransport::send(HTTPRequest request) {
    return sendThrough(session_, std::move(request));
}

Task<std::pair<Bytes, HTTPResponse>> sendMappingFailures(std::shared_ptr<HTTPTransport> transport,
                                                         HTTPRequest request) {
    std::optional<std::pair<Bytes, HTTPResponse>> reply;
    std::optional<OrvanAPIError> failure;
    try {
        auto sending = transport->send(std::move(request));
        reply = co_await std::move(sending);
    } catch (const OrvanAPIError&) {
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const HTTPError& error) {
        failure = OrvanAPIError::transport(error.kind == HTTPError::Kind::timedOut ? "timeout" : "network");
    } catch (const std::exception&) {
        failure = OrvanAPIError::transport("network");
    }
    if (failure) throw *failure;
    co_return std::move(*reply);
}

std::shared_ptr<HTTPTransport> sharedTransport() {
    static const std::shared_ptr<HTTPTransport> transport = std::make_shared<URLSessionTransport>();
    return transport;
}

}  // namespace orvan

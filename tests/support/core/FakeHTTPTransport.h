#pragma once

// A scripted HTTPTransport for service-client tests: every request is recorded, and each is answered by the
// next scripted reply (or by the fallback handler when the script has run out).

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/service/HTTPTransport.h"
#include "core/service/OrvanAPIError.h"
#include "tests/support/ErrorCapture.h"

namespace orvan::testing {

class FakeHTTPTransport : public HTTPTransport {
public:
    using Handler = std::function<std::pair<Bytes, HTTPResponse>(const HTTPRequest&)>;

    // Queues a reply with that status, body and headers.
    void reply(int status, std::string body = {}, HTTPHeaders headers = {}) {
        push([status, body = std::move(body), headers = std::move(headers)](const HTTPRequest& request) {
            HTTPResponse response;
            response.status = status;
            response.headers = headers;
            response.url = request.url;
            return std::make_pair(toBytes(body), response);
        });
    }

    // Queues a failure thrown by the transport.
    template <class E>
    void fail(E error) {
        push([error](const HTTPRequest&) -> std::pair<Bytes, HTTPResponse> { throw error; });
    }

    void push(Handler handler) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(handler));
    }

    // Answers every request once the script is empty.
    void setFallback(Handler handler) {
        std::lock_guard lock(mutex_);
        fallback_ = std::move(handler);
    }

    // Awaited before each request is answered (after it is recorded): lets a test do something while a
    // request is in flight.
    void setBeforeAnswer(std::function<Task<void>(const HTTPRequest&)> hook) {
        std::lock_guard lock(mutex_);
        before_ = std::move(hook);
    }

    std::vector<HTTPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

    HTTPRequest lastRequest() const {
        std::lock_guard lock(mutex_);
        if (requests_.empty()) throw std::logic_error("no request was sent");
        return requests_.back();
    }

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        Handler handler;
        std::function<Task<void>(const HTTPRequest&)> before;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            before = before_;
        }
        if (before) co_await before(request);
        {
            std::lock_guard lock(mutex_);
            if (!script_.empty()) {
                handler = std::move(script_.front());
                script_.pop_front();
            } else {
                handler = fallback_;
            }
        }
        if (!handler) throw std::logic_error("unexpected request to " + request.url);
        co_return handler(request);
    }

private:
    mutable std::mutex mutex_;
    std::deque<Handler> script_;
    Handler fallback_;
    std::function<Task<void>(const HTTPRequest&)> before_;
    std::vector<HTTPRequest> requests_;
};

// The OrvanAPIError that `call` throws (a test failure when it throws anything else or nothing).
template <class F>
OrvanAPIError apiErrorOf(F&& call) {
    return errorOf<OrvanAPIError>(std::forward<F>(call), OrvanAPIError(-1, "none", false));
}

}  // namespace orvan::testing

#pragma once

// An HTTPTransport for library tests that answers by route ("GET api/v1/recordings"), records every request in
// order, and can hold a route's answers until the test lets them go, so that a test can start a second
// operation while the first waits.

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/URL.h"
#include "base/async/Continuation.h"
#include "core/service/HTTPTransport.h"

namespace orvan::testing {

class RoutedTransport final : public HTTPTransport {
public:
    using Answer = std::pair<Bytes, HTTPResponse>;
    using Handler = std::function<Answer(const HTTPRequest&)>;

    static Answer reply(int status, std::string body) {
        HTTPResponse response;
        response.status = status;
        return {toBytes(body), response};
    }

    // Answers every request of `method` and path (below the base address, no query) with `handler`.
    void route(std::string method, std::string path, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[method + " " + path] = std::move(handler);
    }
    void route(std::string method, std::string path, int status, std::string body) {
        route(std::move(method), std::move(path),
              [status, body = std::move(body)](const HTTPRequest&) { return reply(status, body); });
    }
    // Holds the answers of requests until release() (true) or lets them through (false).
    void hold(bool held) {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    // Answers the oldest held request.
    void release() {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty()) throw std::logic_error("no held request");
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        next();
    }
    std::size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }

    std::vector<HTTPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The requests of one route.
    std::vector<HTTPRequest> requests(const std::string& method, const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<HTTPRequest> out;
        for (const HTTPRequest& request : requests_)
            if (key(request) == method + " " + path) out.push_back(request);
        return out;
    }

    Task<Answer> send(HTTPRequest request) override {
        Handler handler;
        bool held = false;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            auto it = routes_.find(key(request));
            if (it == routes_.end()) throw std::logic_error("no route for " + key(request));
            handler = it->second;
            held = held_;
        }
        if (!held) co_return handler(request);
        co_return co_await withContinuation<Answer>([this, handler, request](Continuation<Answer> c) {
            std::lock_guard lock(mutex_);
            waiting_.push_back([c, handler, request]() mutable { c.resume(handler(request)); });
        });
    }

private:
    std::string key(const HTTPRequest& request) const {
        const auto url = URL::parse(request.url);
        std::string path = url ? url->path() : request.url;
        if (path.starts_with("/")) path.erase(0, 1);
        return request.method + " " + path;
    }

    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<HTTPRequest> requests_;
    std::deque<std::function<void()>> waiting_;
    bool held_ = false;
};

}  // namespace orvan::testing

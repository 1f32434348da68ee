#pragma once

// Shared by the home store tests: a transport whose requests wait until the test answers them, a client over
// it, a main loop on a ManualClock, and grants around the clock's time.

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "base/async/Clock.h"
#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "core/service/HTTPTransport.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/Identity.h"

namespace orvan::testing {

class HeldTransport : public HTTPTransport {
public:
    using Reply = std::pair<Bytes, HTTPResponse>;

    Task<Reply> send(HTTPRequest request) override {
        co_return co_await withContinuation<Reply>([this, request](Continuation<Reply> c) {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            waiting_.push_back(std::move(c));
            waitingURLs_.push_back(request.url);
        });
    }

    // Answers the oldest waiting request.
    void answer(int status, std::string body) {
        HTTPResponse response;
        response.status = status;
        next().resume(std::make_pair(toBytes(body), response));
    }
    template <class E>
    void fail(E error) {
        next().resumeThrowing(std::move(error));
    }
    // Answers the oldest waiting request whose address contains `part`.
    void answerTo(const std::string& part, int status, std::string body) {
        HTTPResponse response;
        response.status = status;
        next(part).resume(std::make_pair(toBytes(body), response));
    }

    // Ends every waiting request with "continuation dropped".
    void dropAll() {
        std::deque<Continuation<Reply>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(waiting_);
            waitingURLs_.clear();
        }
    }

    std::size_t waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_.size();
    }
    std::vector<HTTPRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    HTTPRequest last() const {
        std::lock_guard lock(mutex_);
        if (requests_.empty()) throw std::logic_error("no request was sent");
        return requests_.back();
    }

private:
    Continuation<Reply> next(const std::string& part = {}) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (waitingURLs_[i].find(part) == std::string::npos) continue;
            Continuation<Reply> c = std::move(waiting_[i]);
            waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
            waitingURLs_.erase(waitingURLs_.begin() + static_cast<std::ptrdiff_t>(i));
            return c;
        }
        throw std::logic_error("no such request is waiting");
    }

    mutable std::mutex mutex_;
    std::vector<HTTPRequest> requests_;
    std::deque<Continuation<Reply>> waiting_;
    std::deque<std::string> waitingURLs_;
};

struct HomeHarness {
    ManualClock clock;
    RunLoop loop;
    std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
    ServiceClient client{"https://svc.example/", transport, std::nullopt};

    ~HomeHarness() {
        // Requests still waiting end with "continuation dropped"; their tasks finish on the loop.
        transport->dropAll();
        loop.runUntilIdle();
    }

    // Starts a store operation on the loop and runs it until it waits for the transport or ends.
    TaskHandle<void> start(Task<void> task) {
        TaskHandle<void> handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        return handle;
    }
    void answer(int status, std::string body) {
        transport->answer(status, std::move(body));
        loop.runUntilIdle();
    }
    template <class E>
    void fail(E error) {
        transport->fail(std::move(error));
        loop.runUntilIdle();
    }
    void answerTo(const std::string& part, int status, std::string body) {
        transport->answerTo(part, status, std::move(body));
        loop.runUntilIdle();
    }

    // A grant for user "u" in workspace "W" valid from an hour ago for a day.
    AccessGrant grant(std::string user = "u", std::string workspace = "W") const {
        AccessGrant g;
        g.identity = Identity{std::move(user), std::move(workspace)};
        g.validatedAt = clock.wallNow() - std::chrono::hours(1);
        g.validUntil = clock.wallNow() + std::chrono::hours(23);
        g.iosAccess = true;
        return g;
    }
};

}  // namespace orvan::testing

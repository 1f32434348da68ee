#pragma once

// A fake of the assistant area for the session's tests: replies by "METHOD path" (below "api/v1/", query
// left out), each route answering from its queue of one-time replies and then with its standing reply; every
// request is recorded. A reply may run a hook first (to change the session while the request is in flight).

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan::testing {

class ScriptedAssistantService {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::function<void()> before;  // runs on the sending thread, before the reply is given
        bool fail = false;             // the transport fails instead (no answer)
    };

    explicit ScriptedAssistantService(std::string base) : base_(std::move(base)) {
        transport->setFallback([this](const HTTPRequest& request) { return answer(request); });
    }

    // The reply of every later request to the route (after its one-time replies).
    void on(const std::string& route, int status, std::string body) {
        standing_[route] = Reply{status, std::move(body), {}, false};
    }
    // The next request to the route gets this reply.
    void once(const std::string& route, Reply reply) { queued_[route].push_back(std::move(reply)); }
    void once(const std::string& route, int status, std::string body) {
        once(route, Reply{status, std::move(body), {}, false});
    }

    // "METHOD path" of each request, in order.
    std::vector<std::string> routes() const {
        std::vector<std::string> out;
        for (const HTTPRequest& r : transport->requests()) out.push_back(routeOf(r));
        return out;
    }
    std::size_t count(const std::string& route) const {
        std::size_t n = 0;
        for (const HTTPRequest& r : transport->requests()) n += routeOf(r) == route;
        return n;
    }
    // The requests to the route, in order.
    std::vector<HTTPRequest> requests(const std::string& route) const {
        std::vector<HTTPRequest> out;
        for (const HTTPRequest& r : transport->requests())
            if (routeOf(r) == route) out.push_back(r);
        return out;
    }
    HTTPRequest last(const std::string& route) const { return requests(route).back(); }

    std::string routeOf(const HTTPRequest& request) const {
        std::string path = request.url.substr(base_.size());
        if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
        return request.method + " " + path;
    }

    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();

private:
    std::pair<Bytes, HTTPResponse> answer(const HTTPRequest& request) {
        const std::string route = routeOf(request);
        Reply reply{404, R"({"detail":{"code":"not_scripted"}})", {}, false};
        {
            std::lock_guard lock(mutex_);
            auto q = queued_.find(route);
            if (q != queued_.end() && !q->second.empty()) {
                reply = std::move(q->second.front());
                q->second.pop_front();
            } else if (auto s = standing_.find(route); s != standing_.end()) {
                reply = s->second;
            }
        }
        if (reply.before) reply.before();
        if (reply.fail) throw HTTPError(HTTPError::Kind::timedOut, "no answer");
        HTTPResponse response;
        response.status = reply.status;
        response.url = request.url;
        return {toBytes(reply.body), response};
    }

    std::string base_;
    std::mutex mutex_;
    std::map<std::string, Reply> standing_;
    std::map<std::string, std::deque<Reply>> queued_;
};

}  // namespace orvan::testing

#pragma once

// Shared by the endpoint tests: a client on a fake transport that answers every request with the reply queued
// last, and the request it sent.

#include <memory>
#include <ostream>
#include <string>

#include "base/Json.h"
#include "recordings/service/ServiceClient.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {

// Failure messages name the case.
inline void PrintTo(const ServiceError& error, std::ostream* out) { *out << error.what(); }
inline void PrintTo(const AssistantFailure& failure, std::ostream* out) { *out << failure.what(); }

}  // namespace orvan

namespace orvan::testing {

struct Endpoints {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    ServiceClient client{"https://svc.example/base/", transport, "dev-7"};

    template <class T>
    T call(Task<T> task, int status, std::string body) {
        transport->reply(status, std::move(body));
        return runTask(std::move(task));
    }
    void run(Task<void> task, int status, std::string body) {
        transport->reply(status, std::move(body));
        runTask(std::move(task));
    }

    HTTPRequest sent() const { return transport->lastRequest(); }
    nlohmann::json sentJSON() const { return parseJson(sent().body); }
    // The headers every request under the token "tok" carries, and then `more`.
    static HTTPHeaders headers(HTTPHeaders more = {}) {
        HTTPHeaders all{
            {"X-Parvels-Library-Scope", "own"}, {"Authorization", "Bearer tok"}, {"X-Orvan-Device", "dev-7"}};
        for (auto& field : more.fields) all.fields.push_back(field);
        return all;
    }
    static std::string url(const std::string& rest) { return "https://svc.example/base/" + rest; }
};

inline ServiceError serviceErrorOf(const std::function<void()>& call) {
    return errorOf<ServiceError>(call, ServiceError::rejected(-1));
}

}  // namespace orvan::testing

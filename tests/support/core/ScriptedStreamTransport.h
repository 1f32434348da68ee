#pragma once

// A scripted stream transport for the users of the event stream follower. Every open is recorded; it takes the
// next scripted answer (a failure, or a finished answer with a status and a body), and once the script has run
// out it answers with an event stream that stays open for the test to feed through `connections`.

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/async/AsyncStream.h"
#include "core/service/StreamTransport.h"

namespace orvan::testing {

class ScriptedStreamTransport final : public StreamTransport {
public:
    // One opened connection; the test feeds its body.
    struct Connection {
        HTTPRequest request;
        AsyncStream<Bytes>::Continuation body;

        void send(std::string_view text) const { body.yield(toBytes(text)); }
        // Ends the body (the peer closed the stream).
        void close() const { body.finish(); }
        // The reader dropped the body or it ended.
        bool terminated() const { return body.isTerminated(); }
    };

    ~ScriptedStreamTransport() override {
        for (const auto& connection : connections) connection->close();
    }

    // Queues a finished answer.
    void answer(int status, std::string body = {}, std::string contentType = "application/json") {
        script_.push_back(Answer{status, std::move(contentType), std::move(body), nullptr});
    }
    // Queues a failure of the open itself.
    template <class E>
    void fail(E error) {
        script_.push_back(Answer{0, {}, {}, std::make_exception_ptr(std::move(error))});
    }

    Task<StreamedResponse> open(HTTPRequest request) override {
        requests.push_back(request);
        Answer next{200, "text/event-stream", {}, nullptr};
        bool keepOpen = script_.empty();
        if (!keepOpen) {
            next = std::move(script_.front());
            script_.pop_front();
        }
        if (next.failure) std::rethrow_exception(next.failure);
        auto [stream, producer] = AsyncStream<Bytes>::make(BufferPolicy::unbounded);
        if (!next.body.empty()) producer.yield(toBytes(next.body));
        if (keepOpen) {
            connections.push_back(std::make_shared<Connection>(Connection{request, producer}));
        } else {
            producer.finish();
        }
        HTTPResponse response;
        response.status = next.status;
        response.url = request.url;
        response.headers.set("Content-Type", next.contentType);
        co_return StreamedResponse{std::move(response), std::move(stream)};
    }

    // The connection opened last (the test must know one is open).
    const Connection& last() const { return *connections.back(); }

    std::vector<HTTPRequest> requests;
    std::vector<std::shared_ptr<Connection>> connections;  // the open-ended answers, in order

private:
    struct Answer {
        int status;
        std::string contentType;
        std::string body;
        std::exception_ptr failure;
    };
    std::deque<Answer> script_;
};

}  // namespace orvan::testing

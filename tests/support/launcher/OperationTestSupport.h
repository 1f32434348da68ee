#pragma once

// Test helpers for following and running AI operations: a scripted stream transport and a fixture whose
// provider uses it.

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/async/BlockingGuard.h"
#include "core/service/StreamTransport.h"
#include "launcher/gateway/OperationPolling.h"
#include "launcher/gateway/PlatformRunStore.h"
#include "tests/support/launcher/GatewayTestSupport.h"

namespace orvan::testing {

// Each open takes the next scripted reply: a failure, or a head with a body of chunks that ends after them
// (or stays open for the test to feed through `bodies`).
class FakeStreamTransport final : public StreamTransport {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "text/event-stream";
        std::vector<std::string> chunks;
        bool keepOpen = false;
        std::exception_ptr failure;
    };

    void events(std::string text, bool keepOpen = false) {
        Reply reply;
        reply.chunks.push_back(std::move(text));
        reply.keepOpen = keepOpen;
        script.push_back(std::move(reply));
    }
    void status(int code, std::string body = {}, std::string type = "application/json") {
        Reply reply;
        reply.status = code;
        reply.contentType = std::move(type);
        if (!body.empty()) reply.chunks.push_back(std::move(body));
        script.push_back(std::move(reply));
    }

    Task<StreamedResponse> open(HTTPRequest request) override {
        requests.push_back(request);
        if (script.empty()) throw HTTPError(HTTPError::Kind::network, "no scripted reply");
        Reply reply = std::move(script.front());
        script.pop_front();
        if (reply.failure) std::rethrow_exception(reply.failure);
        auto made = AsyncStream<Bytes>::make();
        for (const std::string& chunk : reply.chunks) made.second.yield(toBytes(chunk));
        if (reply.keepOpen) {
            bodies.push_back(made.second);
        } else {
            made.second.finish();
        }
        HTTPResponse head;
        head.status = reply.status;
        head.url = request.url;
        if (!reply.contentType.empty()) head.headers.set("Content-Type", reply.contentType);
        StreamedResponse response{std::move(head), std::move(made.first)};
        co_return response;
    }

    std::deque<Reply> script;
    std::vector<HTTPRequest> requests;
    std::vector<AsyncStream<Bytes>::Continuation> bodies;
};

// A GatewayTest whose provider follows streams through a FakeStreamTransport, attached as "subject-1".
class OperationTest : public GatewayTest {
protected:
    OperationTest() {
        streams = std::make_shared<FakeStreamTransport>();
        PlatformProvider::Options options = providerOptions();
        options.streamTransport = streams;
        provider = PlatformProvider::create(std::move(options));
        attach();
    }
    ~OperationTest() override {
        for (auto& body : streams->bodies) body.finish();
        loop.runUntilIdle();
    }

    std::shared_ptr<PlatformRun> makeRun(std::string id = "op-1", std::int64_t cursor = 0, std::string text = "") {
        auto run = std::make_shared<PlatformRun>();
        run->id = std::move(id);
        run->cursor = cursor;
        run->text = std::move(text);
        run->key = "4B1D9A4E-6D0F-4C59-9F51-0D6B2E3A7C11";
        run->subject = "subject-1";
        run->issuer = "https://issuer.test";
        run->model = "m.1";
        return run;
    }
    // What a consumer read from an answer stream, and how the stream ended.
    struct Collected {
        std::vector<std::string> pieces;
        std::exception_ptr error;
        bool ended = false;
        std::string text() const {
            std::string all;
            for (const std::string& piece : pieces) all += piece;
            return all;
        }
    };
    // Reads `answer` to its end on the loop; `stop` cancels the reader (the stream is then dropped).
    std::shared_ptr<Collected> consume(AnswerStream answer, TaskHandle<void>* stop = nullptr) {
        auto collected = std::make_shared<Collected>();
        auto task = collect(std::move(answer), collected);
        TaskHandle<void> handle = spawn(loop, std::move(task));
        if (stop) *stop = handle;
        loop.runUntilIdle();
        return collected;
    }
    static Task<void> collect(AnswerStream answer, std::shared_ptr<Collected> collected) {
        try {  // every piece awaited in turn, and the first failure ends the collection
            for (;;) {
                auto next = answer.next();
                std::optional<std::string> piece = co_await std::move(next);
                if (!piece) break;
                collected->pieces.push_back(std::move(*piece));
            }
        } catch (...) {
            collected->error = std::current_exception();
        }
        collected->ended = true;
    }
    template <class E>
    static bool endedWith(const Collected& collected) {
        if (!collected.error) return false;
        try {
            std::rethrow_exception(collected.error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
    static std::string codeOf(const Collected& collected) {
        if (!collected.error) return "<none>";
        try {
            std::rethrow_exception(collected.error);
        } catch (const PlatformError& error) {
            return error.code();
        } catch (const std::exception& error) {
            return std::string("<") + error.what() + ">";
        }
    }
    // The runs of "subject-1" on disk now.
    // The runs on disk, read on the loop's thread as the test's own check.
    std::vector<PlatformRun> storedRuns() {
        AllowBlocking checking;
        return provider->runs().folder().load("subject-1", "https://issuer.test");
    }

    std::shared_ptr<FakeStreamTransport> streams;
};

}  // namespace orvan::testing

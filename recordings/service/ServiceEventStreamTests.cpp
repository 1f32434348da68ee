/*
 * Tests the event framer on literal bodies first, then the whole path from ServiceClient through a
 * stream transport to decoded records. frame and StreamFixture::read catch what is thrown and
 * return it beside the results, so a test can check both what arrived before a failure and the
 * failure itself. Most stream tests script the reply in advance; the last one uses a transport
 * whose body stays open, to see that the reader lets go of it when its consumer is gone.
 */
#include "recordings/service/ServiceEventStream.h"

#include <gtest/gtest.h>

#include <future>

#include "base/Json.h"
#include "core/service/EventStreamFollower.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/service/testdata/EndpointTesting.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/ScriptedStreamTransport.h"

namespace orvan {
namespace {

using testing::errorOf;

// What the framer made of a body: the snapshots' data, whether the body asked to stop, and the failure.
struct StreamOutcome {
    std::vector<std::string> snapshots;
    // Set only when feed returned false. A body that merely runs out leaves it false, even with an
    // event still pending.
    bool ended = false;
    std::exception_ptr failure;
};

StreamOutcome frame(const std::vector<std::string>& chunks) {
    StreamOutcome out;
    // emplace_back makes a string of its own, which is needed because the view is valid only
    // during the callback.
    ServiceEventFramer framer([&](std::string_view data) { out.snapshots.emplace_back(data); });
    try {  // a plain loop, not a task: the framer's failure is the outcome under test
        for (const auto& chunk : chunks) {
            if (!framer.feed(chunk)) {
                // Nothing may be fed after the end, so the remaining chunks are skipped.
                out.ended = true;
                break;
            }
        }
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

// Gives the stored failure back as a value of type E to compare. The fallbacks passed in, such as
// a status of -1, equal none of the expected values, so they cannot be mistaken for the failure
// under test.
template <class E>
E streamFailure(const StreamOutcome& outcome, E fallback) {
    return errorOf<E>(
        [&] {
            if (outcome.failure) std::rethrow_exception(outcome.failure);
        },
        fallback);
}

TEST(ServiceEventFramer, SplitsLinesAndFields) {
    struct Case {
        std::string body;
        std::vector<std::string> snapshots;
        bool ended;
    };
    // The rows go from plain framing to the edges: CR LF, data lines joined without a separator,
    // spaces trimmed on both sides including multi-byte ones, and field names that must match
    // exactly. Next come events that must leave no data behind for the following one, and a second
    // "event:" line that overrides the first. The last four cover the end: "complete" and
    // "reconnect" stop the reading, while a final event without its empty line is dropped.
    const std::vector<Case> cases = {
        {"event: snapshot\ndata: {\"a\":1}\n\nevent:snapshot\ndata:{\"a\":2}\n\n", {"{\"a\":1}", "{\"a\":2}"}, false},
        {"event: snapshot\r\ndata: 1\r\n\r\n", {"1"}, false},
        {"event: snapshot\ndata: {\"a\":\ndata: 1}\n\n", {"{\"a\":1}"}, false},
        {"event: snapshot\ndata:    \t x \t  \n\n", {"x"}, false},
        {"event:\xE3\x80\x80snapshot\xC2\xA0\ndata: y\xE2\x80\x8A\n\n", {"y"}, false},
        {"Event: snapshot\ndata: 1\n\n", {}, false},
        {"event : snapshot\ndata: 1\n\n", {}, false},
        {"data: dropped\n\nevent: snapshot\ndata: 2\n\n", {"2"}, false},
        {"event: other\ndata: 1\n\nevent: snapshot\ndata: 2\n\n", {"2"}, false},
        {": comment\nid: 4\nretry: 10\nevent: snapshot\ndata: 3\n\n", {"3"}, false},
        {"event: snapshot\nevent: other\ndata: 1\n\n", {}, false},
        {"event: snapshot\ndata: 1\n\nevent: complete\n\nevent: snapshot\ndata: 2\n\n", {"1"}, true},
        {"event: reconnect\n\nevent: snapshot\ndata: 2\n\n", {}, true},
        {"event: snapshot\ndata: 1\n\nevent: snapshot\ndata: 2\n", {"1"}, false},
        {"event: snapshot\ndata: 1\n\nevent: snapshot\ndata: 2", {"1"}, false},
    };
    for (const auto& c : cases) {
        const StreamOutcome whole = frame({c.body});
        EXPECT_FALSE(whole.failure) << c.body;
        EXPECT_EQ(whole.snapshots, c.snapshots) << c.body;
        EXPECT_EQ(whole.ended, c.ended) << c.body;
        // The same body a byte at a time frames alike.
        std::vector<std::string> bytes;
        // Fed this way, each data line is gathered in the line buffer and its value copied, while
        // the whole body above is read in place. Equal results show that both ways agree.
        for (char b : c.body) bytes.emplace_back(1, b);
        EXPECT_EQ(frame(bytes).snapshots, c.snapshots) << c.body;
    }
}

TEST(ServiceEventFramer, EndsWithTheFailureOfAnErrorEvent) {
    // The event arrives in one chunk together with its empty line, so feed throws during the only
    // call.
    const auto errorEvent = [](const std::string& data) { return frame({"event: error\ndata: " + data + "\n\n"}); };
    const AssistantFailure fallback("none", -1);
    EXPECT_EQ(streamFailure(errorEvent(R"({"code":"run_failed","status":422})"), fallback),
              AssistantFailure("run_failed", 422));
    // A status given as text does not count, so this is 503 and not the unauthorized error that
    // the number 401 gives below.
    EXPECT_EQ(streamFailure(errorEvent(R"({"status":"401"})"), fallback), AssistantFailure("stream_unavailable", 503));
    EXPECT_EQ(streamFailure(errorEvent(R"([1])"), fallback), AssistantFailure("stream_unavailable", 503));
    // A code that is not text is replaced by the general one; it is not converted.
    EXPECT_EQ(streamFailure(errorEvent(R"({"code":5})"), fallback), AssistantFailure("stream_unavailable", 503));
    // With the number 401 the code "x" is disregarded, and the type changes to ServiceError.
    EXPECT_EQ(streamFailure(errorEvent(R"({"status":401,"code":"x"})"), ServiceError::rejected(-1)),
              ServiceError::unauthorized());
    // The second and third are valid JSON but neither object nor array, and the last is an event
    // without data. All of them have to fail as malformed and not as an AssistantFailure.
    for (const char* notJSON : {"oops", "\"text\"", "42", ""})
        EXPECT_EQ(streamFailure(errorEvent(notJSON), JsonError::missingKey("none")).kind(), JsonError::Kind::malformed)
            << notJSON;
}

TEST(ServiceEventFramer, RefusesLongLinesLongDataAndBadUTF8) {
    const std::string exact(ServiceEventFramer::kLimit, 'x');
    // The line fills the limit exactly and its LF comes in the next chunk, so this passes. It is
    // no known field and is ignored.
    EXPECT_FALSE(frame({exact, "\n"}).failure);
    // 2 bytes of ": ", 1048573 of text and the CR make 1048576, just the limit. The next line has
    // one byte of text more, 1048577 in all, and fails.
    EXPECT_FALSE(frame({": " + exact.substr(3) + "\r\n"}).failure);  // the CR counts toward the limit
    EXPECT_TRUE(frame({": " + exact.substr(2) + "\r\n"}).failure);
    const ServiceError none = ServiceError::rejected(-1);
    // There is no LF here at all: the limit has to strike while the line is still being gathered.
    EXPECT_EQ(streamFailure(frame({exact, "y"}), none), ServiceError::unavailable());
    // A CR alone ends no line, so a body framed with CRs only runs into the limit.
    std::string crOnly;
    while (crOnly.size() <= ServiceEventFramer::kLimit) crOnly += "event: snapshot\rdata: 1\r\r";
    EXPECT_EQ(streamFailure(frame({crOnly}), none), ServiceError::unavailable());
    // Each half is 524289 bytes, so either line is well under the limit, but the joined data would
    // be 1048578 bytes, two too many. Only the check on the data can refuse this.
    const std::string half(ServiceEventFramer::kLimit / 2 + 1, 'd');
    EXPECT_EQ(streamFailure(frame({"data: " + half + "\ndata: " + half + "\n"}), none), ServiceError::unavailable());
    // The first byte announces a two-byte character, but the second is a plain "(" and cannot
    // continue it.
    EXPECT_EQ(streamFailure(frame({"data: \xC3\x28\n"}), none), ServiceError::unavailable());
}

// ---- the stream behind the client ----

struct RunRecord {
    std::string id;
    std::optional<std::string> errorCode;
};

void from_json(const nlohmann::json& json, RunRecord& run) {
    // The id is required, so a snapshot without one is a decoding failure; the error code may be
    // absent.
    run.id = jsonRequire<std::string>(json, "id");
    run.errorCode = jsonOptional<std::string>(json, "error_code");
}

struct StreamFixture {
    std::shared_ptr<testing::ScriptedStreamTransport> streams = std::make_shared<testing::ScriptedStreamTransport>();
    // Members are initialised in the order of their declaration, so `streams` must stay above the
    // client that receives it.
    ServiceClient client{"https://h.example/", std::make_shared<testing::FakeHTTPTransport>(), "dev-9", streams};

    // Reads the whole stream; the failure it ended with, if any.
    std::pair<std::vector<RunRecord>, std::exception_ptr> read(AsyncStream<RunRecord> stream) {
        std::vector<RunRecord> runs;
        std::exception_ptr failure;
        try {  // the test drives the task to its end here: its failure is the outcome under test
            // `runs` can go in by reference because runTask drives the coroutine to its end before
            // it returns. Records taken before a failure therefore remain in it.
            testing::runTask([](AsyncStream<RunRecord> s, std::vector<RunRecord>& out) -> Task<void> {
                while (auto run = co_await s.next()) out.push_back(*run);
            }(std::move(stream), runs));
        } catch (...) {
            failure = std::current_exception();
        }
        return {runs, failure};
    }
};

TEST(ServiceEventStream, OpensTheRequestAndDecodesSnapshots) {
    StreamFixture f;
    f.streams->answer(200, "event: snapshot\ndata: {\"id\":\"r1\",\"error_code\":\"x\"}\n\nevent: complete\n\n",
                      "text/event-stream");
    auto [runs, failure] = f.read(f.client.assistantStream<RunRecord>("assistant-runs/r1/events", "tok"));
    EXPECT_FALSE(failure);
    // An assertion and not an expectation, as the next line would read past the end of an empty
    // list.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].errorCode, "x");
    const HTTPRequest& sent = f.streams->requests.at(0);
    // The base address ends in a slash and the given path has none: they must be joined with a
    // single slash and the api/v1 prefix between them.
    EXPECT_EQ(sent.url, "https://h.example/api/v1/assistant-runs/r1/events");
    // This and the Accept header are set by startEventStream, whatever the request held before.
    EXPECT_EQ(sent.timeoutSeconds, 60);
    EXPECT_EQ(sent.headers.value("Accept"), "text/event-stream");
    EXPECT_EQ(sent.headers.value("Authorization"), "Bearer tok");
    EXPECT_EQ(sent.headers.value("X-Orvan-Device"), "dev-9");
    EXPECT_EQ(sent.headers.value("X-Parvels-Library-Scope"), "own");
}

TEST(ServiceEventStream, EndsWithTheFailureOfTheOpeningOrOfASnapshot) {
    const auto failure = [](auto answer) {
        StreamFixture f;
        answer(*f.streams);
        return f.read(f.client.assistantStream<RunRecord>("x", "t"));
    };
    const AssistantFailure none("none", -1);
    // The body holds a valid snapshot, so the empty list shows that it is not read once the status
    // is refused. 204 stands for a success other than 200, and 403 shows that only 401 becomes
    // unauthorized.
    for (int status : {204, 500, 403}) {
        auto [runs, error] = failure([&](auto& s) { s.answer(status, "event: snapshot\ndata: {\"id\":\"a\"}\n\n"); });
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(errorOf<AssistantFailure>([&] { std::rethrow_exception(error); }, none),
                  AssistantFailure("stream_unavailable", status));
    }
    auto [r401, e401] = failure([](auto& s) { s.answer(401); });
    EXPECT_EQ(errorOf<ServiceError>([&] { std::rethrow_exception(e401); }, ServiceError::rejected(-1)),
              ServiceError::unauthorized());
    // This one transport failure is turned into a ServiceError; the network error below must
    // arrive with its own type.
    auto [rNot, eNot] = failure([](auto& s) { s.fail(StreamError::transport("no_http_response")); });
    EXPECT_EQ(errorOf<ServiceError>([&] { std::rethrow_exception(eNot); }, ServiceError::rejected(-1)),
              ServiceError::unavailable());
    auto [rNet, eNet] = failure([](auto& s) { s.fail(HTTPError(HTTPError::Kind::network, "gone")); });
    EXPECT_THROW(std::rethrow_exception(eNet), HTTPError);
    // Records before a failure stay with the consumer; an empty snapshot is a decoding error.
    auto [runs, error] = failure([](auto& s) {
        // The first event gives the record "a". The second has no data line, so the decoder gets
        // an empty text and fails. The third lacks its empty line and would not be dispatched in
        // any case.
        s.answer(200, "event: snapshot\ndata: {\"id\":\"a\"}\n\nevent: snapshot\n\nevent: snapshot\n");
    });
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_THROW(std::rethrow_exception(error), JsonError);
}

// A stream whose body holds one snapshot and stays open; it tells when the reader let go of the body.
class OpenBodyTransport final : public StreamTransport {
public:
    // A promise can be set only once, so a transport of this kind serves a single open.
    std::promise<void> released;

    Task<StreamedResponse> open(HTTPRequest request) override {
        auto [body, producer] = AsyncStream<Bytes>::make();
        producer.yield(toBytes("event: snapshot\ndata: {\"id\":\"a\"}\n\n"));
        // The handler refers to this object, so the transport must outlive the body. The test
        // below does so by holding its own pointer to the end.
        producer.onTermination([this](StreamTermination) { released.set_value(); });
        // Keeps a producer beyond the end of open. Nothing finishes it, so after the first
        // snapshot the reader is left waiting for more.
        producer_.emplace(producer);
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        co_return StreamedResponse{std::move(response), std::move(body)};
    }

private:
    std::optional<AsyncStream<Bytes>::Continuation> producer_;
};

TEST(ServiceEventStream, ADroppedConsumerCancelsTheReader) {
    auto transport = std::make_shared<OpenBodyTransport>();
    std::future<void> released = transport->released.get_future();
    const ServiceClient client("https://h.example", std::make_shared<testing::FakeHTTPTransport>(), std::nullopt,
                               transport);
    // The stream is a by-value parameter and goes away with the coroutine, which takes a single
    // record. That drop, and no explicit cancel, is what has to stop the reader.
    auto first = testing::runTask([](AsyncStream<RunRecord> stream) -> Task<std::optional<RunRecord>> {
        co_return co_await stream.next();  // the stream is dropped once the first record is taken
    }(client.assistantStream<RunRecord>("x", "t")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, "a");
    // The reader runs on the thread pool, so the release may come after runTask has returned. The
    // time limit makes a reader that never lets go a failed test instead of a hanging one.
    EXPECT_EQ(released.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace orvan

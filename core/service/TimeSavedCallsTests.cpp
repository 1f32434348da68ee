/*
 * Checks the time-saved calls by queuing replies on a fake transport and then inspecting the
 * requests it recorded. Replies are used up in the order they were queued, so each test lists them
 * in the order in which sendTimeSaved will make its puts, retries included. The fixture's send
 * runs a whole ledger through the backend, and putKeys and bodyOf show which keys went out and
 * with what expected revision. The last test repeats a conflict and a reset over the real
 * transport against a loopback server.
 */
#include "core/service/TimeSavedCalls.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::runTask;
using Sent = OrvanBackend::TimeSavedSent;
using TimeSaved::Counts;
using TimeSaved::Ledger;

// A null detail leaves the member out altogether, which is how the conflict test builds an error
// that reports no revision.
std::string errorBody(const std::string& code, const nlohmann::json& detail = nullptr) {
    nlohmann::json error = {{"code", code}, {"retryable", false}};
    if (!detail.is_null()) error["detail"] = detail;
    return writeJson({{"error", error}});
}

// The smallest reply a day put accepts, since revision is its only required member.
std::string writeReply(std::int64_t revision) { return writeJson({{"revision", revision}}); }

// The key a put went to: the last path segment.
std::string keyOf(const HTTPRequest& request) { return request.url.substr(request.url.rfind('/') + 1); }

// GoogleTest builds a new fixture for each test, so request counts start at zero. transport has to
// be declared before backend, because members are initialised in that order and backend is built
// from it.
struct TimeSavedSendTest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend{"https://api.example.com", transport};

    // The mixed-case device lets the tests see the lower-casing in the URL. The ledger passed in
    // is not changed, so a test can compare it with the result or send it again.
    std::pair<Ledger, Sent> send(const Ledger& ledger) {
        return runTask(backend.sendTimeSaved(ledger, "Device-ABC", "tok"));
    }
    // Lists every request, so a key that was retried appears twice in a row.
    std::vector<std::string> putKeys() const {
        std::vector<std::string> keys;
        for (const auto& request : transport->requests()) keys.push_back(keyOf(request));
        return keys;
    }
    // The index counts from the transport's first request, not from the latest send. at() throws
    // when that request was never made.
    nlohmann::json bodyOf(std::size_t index) const { return parseJson(transport->requests().at(index).body); }
};

// The three devices cover a full record, one with neither revision nor counts, and one whose
// counts are null. The extra "x" beside a count must be ignored.
TEST(TimeSavedCallsTest, DecodesMonthAndWrite) {
    const auto month = jsonDecode<OrvanBackend::TimeSavedMonth>(parseJson(
        R"({"total":{"actions":5,"seconds":600},"month":"2024-03",)"
        R"("devices":[{"device_id":"d1","revision":4,"counts":{"reply":{"count":3},"code":{"count":2,"x":1}}},)"
        R"({"device_id":"d2"},{"device_id":"d3","counts":null}],"days":[{"date":"2024-03-01","actions":5,"seconds":600}]})"));
    EXPECT_EQ(month.total, (OrvanBackend::TimeSavedMonth::Total{5, 600}));
    ASSERT_EQ(month.devices.size(), 3u);
    EXPECT_EQ(month.devices[0], (OrvanBackend::TimeSavedMonth::Device{"d1", 4, {{"reply", 3}, {"code", 2}}}));
    EXPECT_EQ(month.devices[1], (OrvanBackend::TimeSavedMonth::Device{"d2", std::nullopt, {}}));
    EXPECT_TRUE(month.devices[2].counts.empty());
    EXPECT_EQ(month.month, "2024-03");
    EXPECT_FALSE(month.from);
    EXPECT_EQ(month.days->at(0), (OrvanBackend::TimeSavedMonth::Day{"2024-03-01", 5, 600}));
    // Encoding and decoding again must give an equal value, although "d2" came without counts and
    // is written with an empty object.
    EXPECT_EQ(jsonDecode<OrvanBackend::TimeSavedMonth>(nlohmann::json(month)), month);

    // Each text breaks one rule, in this order: no total, no devices, total without seconds, a
    // bare number as count, a count object without "count", a device without device_id.
    for (const char* bad :
         {R"({"devices":[]})", R"({"total":{"actions":1,"seconds":1}})", R"({"total":{"actions":1},"devices":[]})",
          R"({"total":{"actions":1,"seconds":1},"devices":[{"device_id":"d","counts":{"reply":3}}]})",
          R"({"total":{"actions":1,"seconds":1},"devices":[{"device_id":"d","counts":{"reply":{}}}]})",
          R"({"total":{"actions":1,"seconds":1},"devices":[{"counts":{}}]})"}) {
        EXPECT_THROW(jsonDecode<OrvanBackend::TimeSavedMonth>(parseJson(bad)), JsonError) << bad;
    }
    EXPECT_EQ(jsonDecode<OrvanBackend::TimeSavedWrite>(parseJson(R"({"revision":2,"date":"2024-03-01"})")),
              (OrvanBackend::TimeSavedWrite{"2024-03-01", std::nullopt, 2}));
    EXPECT_THROW(jsonDecode<OrvanBackend::TimeSavedWrite>(parseJson(R"({"date":"2024-03-01"})")), JsonError);
}

TEST(TimeSavedCallsTest, ParsesRevisionDetail) {
    // The 64-bit limits are accepted and one past the maximum gives nullopt instead of wrapping.
    // Spaces, fractions, exponents and a lone or doubled sign are refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {" 7", std::nullopt},
        {"7.0", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseRevisionDetail(text), expected) << text;
}

// Each reply is queued right before its call, and lastRequest is read before the next call
// replaces it.
TEST_F(TimeSavedSendTest, SingleCallsBuildTheirRequests) {
    transport->reply(200, R"({"total":{"actions":0,"seconds":0},"devices":[]})");
    runTask(backend.timeSaved("2024-03", "tok"));
    EXPECT_EQ(transport->lastRequest().url, "https://api.example.com/api/v1/me/time-saved?month=2024-03");
    EXPECT_EQ(transport->lastRequest().method, "GET");

    transport->reply(200, R"({"total":{"actions":0,"seconds":0},"devices":[],"from":"2024-03-01","to":"2024-03-07"})");
    EXPECT_EQ(runTask(backend.timeSaved("2024-03-01", "2024-03-07", "tok")).to, "2024-03-07");
    EXPECT_EQ(transport->lastRequest().url,
              "https://api.example.com/api/v1/me/time-saved?from=2024-03-01&to=2024-03-07");

    transport->reply(200, R"({"revision":5})");
    EXPECT_EQ(runTask(backend.putTimeSavedDay("ABC-def", "2024-03-01", {{"reply", 2}}, 4, "tok")).revision, 5);
    auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/me/time-saved/abc-def/2024-03-01");
    // Compared as text, which works because nlohmann::json keeps object keys sorted: "counts"
    // always comes before "expected_revision".
    EXPECT_EQ(toString(request.body), R"({"counts":{"reply":{"count":2}},"expected_revision":4})");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok");

    // The month put takes an empty reply, or any JSON reply, and hands back a revision when there is one.
    transport->reply(204, "");
    EXPECT_EQ(runTask(backend.putTimeSavedMonth("ABC", "2024-03", {}, 0, "tok")), std::nullopt);
    EXPECT_EQ(transport->lastRequest().url, "https://api.example.com/api/v1/me/time-saved/abc/2024-03");
    // An empty count map must go out as {} and not as null, which the text comparison would show.
    EXPECT_EQ(toString(transport->lastRequest().body), R"({"counts":{},"expected_revision":0})");
    transport->reply(200, R"({"revision":3,"month":"2024-03"})");
    EXPECT_EQ(runTask(backend.putTimeSavedMonth("ABC", "2024-03", {}, 0, "tok")), 3);
    // null is valid JSON but not an object, so the put succeeds without a revision.
    transport->reply(200, "null");
    EXPECT_EQ(runTask(backend.putTimeSavedMonth("ABC", "2024-03", {}, 0, "tok")), std::nullopt);
    // A success status does not help a body that is not JSON: the put throws, and the error
    // carries the 200.
    transport->reply(200, "<html>");
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.putTimeSavedMonth("ABC", "2024-03", {}, 0, "tok")); }),
              OrvanAPIError::invalidResponse(200));
    // The day put needs its revision.
    transport->reply(204, "");
    // The same empty 204 that the month put accepts is an invalid response here.
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.putTimeSavedDay("ABC", "2024-03-01", {}, 0, "tok")); }),
              OrvanAPIError::invalidResponse(204));

    transport->reply(204, "");
    runTask(backend.resetTimeSaved("0f3c2a4e-0000-4000-8000-000000000000", "tok"));
    request = transport->lastRequest();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/me/time-saved");
    EXPECT_EQ(request.headers.value("Idempotency-Key"), "0f3c2a4e-0000-4000-8000-000000000000");
    // The reset names no device, neither in the path nor in a header.
    EXPECT_FALSE(request.headers.contains("X-Orvan-Device"));
    EXPECT_TRUE(request.body.empty());

    // Called directly, a failing request throws the backend's code; only sendTimeSaved turns
    // failures into an outcome.
    transport->reply(500, errorBody("internal"));
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.resetTimeSaved("k", "tok")); }).code(), "internal");
}

TEST_F(TimeSavedSendTest, NothingUnsentSendsNothing) {
    Ledger ledger;
    // The day has counts and a revision but is not in unsent, and only membership there causes a
    // put.
    ledger.days["2024-03-01"] = {{"reply", 1}};
    ledger.revisions["2024-03-01"] = 2;
    const auto [result, outcome] = send(ledger);
    EXPECT_EQ(result, ledger);
    EXPECT_EQ(outcome, Sent::days);
    EXPECT_EQ(transport->requestCount(), 0u);
}

TEST_F(TimeSavedSendTest, WritesDaysInKeyOrderWithTheirRevisions) {
    Ledger ledger;
    // Recorded out of order on purpose: the order of the puts must come from the sorted unsent
    // set.
    ledger.record("reply", 2, "2024-03-02");
    ledger.record("summarize", 1, "2024-02-28");
    ledger.unsent.insert("2024-02-29");  // unsent without counts
    // "2024-01" belongs to no unsent day and must come through the send unchanged.
    ledger.revisions = {{"2024-03-02", 6}, {"2024-01", 1}};
    // The replies pair with the ascending keys, so 1 goes to 2024-02-28, 2 to 2024-02-29 and 7 to
    // 2024-03-02, which was put expecting 6.
    transport->reply(200, writeReply(1));
    transport->reply(200, writeReply(2));
    transport->reply(200, writeReply(7));

    const auto [result, outcome] = send(ledger);
    EXPECT_EQ(outcome, Sent::days);
    EXPECT_EQ(putKeys(), (std::vector<std::string>{"2024-02-28", "2024-02-29", "2024-03-02"}));
    EXPECT_EQ(transport->requests()[0].url, "https://api.example.com/api/v1/me/time-saved/device-abc/2024-02-28");
    EXPECT_EQ(bodyOf(0), parseJson(R"({"counts":{"summarize":{"count":1}},"expected_revision":0})"));
    EXPECT_EQ(toString(transport->requests()[1].body), R"({"counts":{},"expected_revision":0})");
    EXPECT_EQ(bodyOf(2), parseJson(R"({"counts":{"reply":{"count":2}},"expected_revision":6})"));
    EXPECT_TRUE(result.unsent.empty());
    EXPECT_EQ(result.days, ledger.days);
    EXPECT_EQ(result.revisions, (std::map<std::string, std::int64_t>{
                                    {"2024-01", 1}, {"2024-02-28", 1}, {"2024-02-29", 2}, {"2024-03-02", 7}}));
}

TEST_F(TimeSavedSendTest, RevisionConflictIsRetriedOnceAtTheReportedRevision) {
    struct Case {
        nlohmann::json detail;
        std::int64_t retriedAt;
    };
    // A revision reported as a number or as decimal text is used for the retry; a missing detail,
    // a word or a fraction falls back to 0.
    const Case cases[] = {
        {{{"revision", 7}}, 7},  {{{"revision", "12"}}, 12},   {nullptr, 0},
        {{{"revision", ""}}, 0}, {{{"revision", "seven"}}, 0}, {{{"revision", 2.5}}, 0},
    };
    for (const auto& c : cases) {
        // A new transport resets the request count, so bodyOf(0) and bodyOf(1) are this case's two
        // attempts. The backend is rebuilt with it, or it would go on using the old one.
        transport = std::make_shared<FakeHTTPTransport>();
        backend = OrvanBackend("https://api.example.com", transport);
        Ledger ledger;
        ledger.record("reply", 1, "2024-03-01");
        ledger.revisions["2024-03-01"] = 3;
        transport->reply(409, errorBody("time_saved_revision_conflict", c.detail));
        // One above the retried revision, so 7 is answered with 8: the stored value can then only
        // come from the second reply, not from the conflict.
        transport->reply(200, writeReply(c.retriedAt + 1));
        const auto [result, outcome] = send(ledger);
        // Stops the test here if the retry is missing, since bodyOf(1) would otherwise throw.
        ASSERT_EQ(transport->requestCount(), 2u) << c.detail;
        EXPECT_EQ(bodyOf(0)["expected_revision"], 3);
        EXPECT_EQ(bodyOf(1)["expected_revision"], c.retriedAt) << c.detail;
        EXPECT_EQ(outcome, Sent::days);
        EXPECT_TRUE(result.unsent.empty());
        EXPECT_EQ(result.revisions.at("2024-03-01"), c.retriedAt + 1);
    }

    // A second conflict ends the write: the day stays unsent, no third attempt.
    transport = std::make_shared<FakeHTTPTransport>();
    backend = OrvanBackend("https://api.example.com", transport);
    Ledger ledger;
    ledger.record("reply", 1, "2024-03-01");
    transport->reply(409, errorBody("time_saved_revision_conflict", {{"revision", 7}}));
    transport->reply(409, errorBody("time_saved_revision_conflict", {{"revision", 8}}));
    const auto [result, outcome] = send(ledger);
    EXPECT_EQ(transport->requestCount(), 2u);
    EXPECT_EQ(outcome, Sent::incomplete);
    // Equality with the input also shows that the revisions 7 and 8 from the conflicts are not
    // stored: the next send would start from 0 again.
    EXPECT_EQ(result, ledger);
}

TEST_F(TimeSavedSendTest, FailedDayStaysUnsentAndTheOthersGoOn) {
    Ledger ledger;
    for (const char* day : {"2024-03-01", "2024-03-02", "2024-03-03"}) ledger.record("reply", 1, day);
    transport->reply(200, writeReply(1));
    // The middle day fails so that the third shows the loop going on.
    transport->reply(503, errorBody("unavailable"));
    transport->reply(200, writeReply(3));
    const auto [result, outcome] = send(ledger);
    EXPECT_EQ(outcome, Sent::incomplete);
    EXPECT_EQ(result.unsent, (std::set<std::string>{"2024-03-02"}));
    EXPECT_EQ(result.revisions, (std::map<std::string, std::int64_t>{{"2024-03-01", 1}, {"2024-03-03", 3}}));

    // Failures other than OrvanAPIError count the same; "invalid_request" about another field is no switch.
    transport->fail(std::runtime_error("boom"));
    // Same code as the switch to months but another field, so the third day must still go out as a
    // day.
    transport->reply(400, errorBody("invalid_request", {{"field", "counts"}}));
    transport->reply(200, writeReply(4));
    const auto [again, againOutcome] = send(ledger);
    EXPECT_EQ(againOutcome, Sent::incomplete);
    // The count is cumulative: three puts from the first send and three from this one, which began
    // again from the unchanged ledger.
    EXPECT_EQ(transport->requestCount(), 6u);
    EXPECT_EQ(again.unsent, (std::set<std::string>{"2024-03-01", "2024-03-02"}));

    // A cancelled send stops writing and still returns what it has.
    transport->reply(200, writeReply(5));
    transport->fail(CancellationError());
    const auto [cancelled, cancelledOutcome] = send(ledger);
    EXPECT_EQ(cancelledOutcome, Sent::incomplete);
    EXPECT_EQ(transport->requestCount(), 8u);
    // 2024-03-02 was cancelled and 2024-03-03 never tried, as the two further requests confirm;
    // both stay unsent.
    EXPECT_EQ(cancelled.unsent, (std::set<std::string>{"2024-03-02", "2024-03-03"}));
    EXPECT_EQ(cancelled.revisions.at("2024-03-01"), 5);
}

TEST_F(TimeSavedSendTest, MonthModeWritesMonthTotalsAndClearsWrittenDays) {
    Ledger ledger;
    ledger.record("reply", 1, "2024-02-27");
    ledger.record("reply", 2, "2024-02-28");
    ledger.record("code", 1, "2024-02-28");
    ledger.record("reply", 5, "2024-03-01");
    // Put straight into days without record, so it is not unsent and only shows up in the month's
    // sum.
    ledger.days["2024-02-01"] = {{"reply", 10}};  // written earlier, still part of February's total
    ledger.revisions["2024-03"] = 4;
    // One refusal is enough: the other two unsent days are never tried as days, and the next puts
    // go to the months.
    transport->reply(404, errorBody("route_not_found"));
    transport->reply(200, R"({"revision":1})");
    transport->reply(204, "");

    const auto [result, outcome] = send(ledger);
    EXPECT_EQ(outcome, Sent::months);
    EXPECT_EQ(putKeys(), (std::vector<std::string>{"2024-02-27", "2024-02", "2024-03"}));
    // February's replies add up over three days, 10 + 1 + 2 = 13, although only two of them were
    // unsent.
    EXPECT_EQ(bodyOf(1), parseJson(R"({"counts":{"code":{"count":1},"reply":{"count":13}},"expected_revision":0})"));
    EXPECT_EQ(bodyOf(2), parseJson(R"({"counts":{"reply":{"count":5}},"expected_revision":4})"));
    EXPECT_EQ(result.days, ledger.days);
    // March's empty reply brings no revision, so its 4 stays. The refused day gets no entry.
    EXPECT_EQ(result.revisions, (std::map<std::string, std::int64_t>{{"2024-02", 1}, {"2024-03", 4}}));
    EXPECT_TRUE(result.unsent.empty());

    // Applied to the live ledger and pruned, the written days age out instead of piling up.
    Ledger live = ledger;
    // apply gets both the result and the ledger that was sent. With nothing left unsent, prune can
    // then empty days while the month revisions remain.
    live.apply(result, ledger);
    live.prune("2024-04-01");
    EXPECT_EQ(live.days, (std::map<std::string, Counts>{}));
    EXPECT_EQ(live.revisions, (std::map<std::string, std::int64_t>{{"2024-02", 1}, {"2024-03", 4}}));
}

TEST_F(TimeSavedSendTest, MonthModeFailuresAndTheMonthSwitchCode) {
    Ledger ledger;
    ledger.record("reply", 1, "2024-02-27");
    ledger.record("reply", 1, "2024-03-01");
    ledger.record("reply", 1, "2024-03-02");
    // The first day is written, the second finds no day route; a failed month keeps its days unsent.
    transport->reply(200, writeReply(9));
    // The other form of the switch: invalid_request whose field is "month".
    transport->reply(400, errorBody("invalid_request", {{"field", "month"}}));
    // March conflicts, is retried at 5 and then fails with a 500, which uses up both attempts.
    transport->reply(409, errorBody("time_saved_revision_conflict", {{"revision", "5"}}));
    transport->reply(500, errorBody("internal"));

    const auto [result, outcome] = send(ledger);
    EXPECT_EQ(outcome, Sent::incomplete);
    // February has no month put because its only day was already written before the switch. March
    // appears twice for its retry.
    EXPECT_EQ(putKeys(), (std::vector<std::string>{"2024-02-27", "2024-03-01", "2024-03", "2024-03"}));
    EXPECT_EQ(bodyOf(3)["expected_revision"], 5);
    EXPECT_EQ(result.unsent, (std::set<std::string>{"2024-03-01", "2024-03-02"}));
    // The 5 from the conflict is not kept, because only a successful put stores a revision.
    EXPECT_EQ(result.revisions, (std::map<std::string, std::int64_t>{{"2024-02-27", 9}}));
}

TEST_F(TimeSavedSendTest, RealTransportAgainstLoopback) {
    testing::LoopbackServer server;
    server.route(
        "PUT", "/api/v1/me/time-saved/dev-1/2024-03-01",
        [](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
            const auto body = parseJson(request.body);
            // The ledger knows no revision, so the first put expects 0 and gets a 409 reporting 2;
            // the retry expects 2 and is answered with revision 3.
            const bool current = body.at("expected_revision") == 2;
            response.status = current ? 200 : 409;
            response.headers = {{"Content-Type", "application/json"}};
            response.body = current ? writeReply(3) : errorBody("time_saved_revision_conflict", {{"revision", 2}});
        });
    server.route("DELETE", "/api/v1/me/time-saved", 204, "");
    server.start();
    OrvanBackend real(server.baseURL(), sharedTransport());
    Ledger ledger;
    ledger.record("reply", 1, "2024-03-01");
    // The upper-case device still has to reach the route registered as dev-1.
    const auto [result, outcome] = runTask(real.sendTimeSaved(ledger, "DEV-1", "tok"));
    EXPECT_EQ(outcome, Sent::days);
    EXPECT_EQ(result.revisions.at("2024-03-01"), 3);
    EXPECT_TRUE(result.unsent.empty());
    runTask(real.resetTimeSaved("key-1", "tok"));
    const auto requests = server.requests();
    // The refused put, its retry and the reset make three, so index 2 is the DELETE.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].header("Idempotency-Key"), "key-1");
}

}  // namespace
}  // namespace orvan

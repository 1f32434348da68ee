/*
 * Runs uploads against a fake transport and a clock that stands still, so that each test controls
 * the reply and the time left on the authorization. Most tests queue one reply or failure, run the
 * upload to its end and compare the receipt or the error. Together they pin down the order of the
 * checks: expiry, size, status, receipt.
 */
#include "recordings/live/ForegroundTransfers.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "core/service/OrvanAPIError.h"
#include "recordings/service/ServiceError.h"
#include "recordings/store/RecordingError.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::FakeHTTPTransport;

class ForegroundTransfersTests : public ::testing::Test {
protected:
    std::shared_ptr<FakeHTTPTransport> http = std::make_shared<FakeHTTPTransport>();
    TimePoint now = std::chrono::system_clock::from_time_t(1'700'000'000);
    // Reads `now` through `this` at each call rather than keeping a copy. `http` must stay
    // declared above this member, because members are initialised in that order.
    ForegroundTransfers transfers{http, [this] { return now; }};
    Identity identity{"u", "w"};
    UUID recording = UUID::random();
    UUID range = UUID::random();

    HTTPRequest prepared() const {
        HTTPRequest r;
        r.method = "PUT";
        r.url = "https://svc.test/api/v1/recordings/R/ranges/" + range.uppercase();
        r.headers = {{"X-Writer-Epoch", "3"}};
        return r;
    }
    Task<RangeReceipt> upload(TimePoint until) {
        return transfers.upload(toBytes("pcm"), prepared(), identity, recording, range, until, false);
    }
    // The id is in lower case here and in upper case in the request's address: a receipt is
    // matched by UUID value, not by spelling.
    std::string receipt(const UUID& id, bool durable, bool committed = false) const {
        return nlohmann::json{{"range_id", id.lowercase()}, {"durable", durable}, {"committed", committed}}.dump();
    }
    // Queues the reply and runs an upload with an hour of authorization left, so that only the
    // reply can make it fail. Callers pass a fallback that differs from the error they expect, so
    // that it cannot be taken for that error.
    template <class E>
    E failure(int status, std::string body, E fallback) {
        http->reply(status, std::move(body));
        return testing::errorOf<E>([&] { testing::runTask(upload(now + 1h)); }, fallback);
    }
};

TEST_F(ForegroundTransfersTests, SendsTheBytesAndReturnsADurableReceiptOfTheRange) {
    http->reply(200, receipt(range, true));
    EXPECT_EQ(testing::runTask(upload(now + 1s)), (RangeReceipt{range, true, false}));
    const HTTPRequest sent = http->lastRequest();
    EXPECT_EQ(sent.body, toBytes("pcm"));
    EXPECT_EQ(sent.url, prepared().url);
    EXPECT_EQ(sent.headers, prepared().headers);
}

TEST_F(ForegroundTransfersTests, AnExpiredAuthorizationSendsNothing) {
    // The end itself is already too late: an authorization until exactly `now` is refused, while
    // one second more is enough in the test above.
    EXPECT_EQ(testing::errorOf<RecordingError>([&] { testing::runTask(upload(now)); },
                                               RecordingError(RecordingError::Kind::noInput)),
              RecordingError::Kind::unauthorized);
    EXPECT_EQ(http->requestCount(), 0u);
}

TEST_F(ForegroundTransfersTests, RefusalsAndBadReceipts) {
    const ServiceError none = ServiceError::insecureEndpoint();
    EXPECT_EQ(failure(401, R"({"detail": {"code": "seat_required"}})", none), ServiceError::seatRequired());
    EXPECT_EQ(failure(403, "no json", none), ServiceError::unauthorized());
    EXPECT_EQ(failure(403, R"({"detail": "native_authorization_expired"})", none), ServiceError::validationRequired());
    EXPECT_EQ(failure(500, "", none), ServiceError::rejected(500));
    EXPECT_EQ(failure(302, "", none), ServiceError::rejected(302));
    const RecordingError other(RecordingError::Kind::noInput);
    EXPECT_EQ(failure(200, receipt(UUID::random(), true), other), RecordingError::Kind::conflictingReceipt);
    EXPECT_EQ(failure(200, receipt(range, false, true), other), RecordingError::Kind::conflictingReceipt);
    EXPECT_EQ(failure(200, R"({"range_id": 5})", JsonError::malformed("none")).kind(), JsonError::Kind::wrongType);
    // An empty body is decoded only after a 2xx status; the empty 500 above is refused by its
    // status alone.
    EXPECT_EQ(failure(201, "", JsonError::missingKey("none")).kind(), JsonError::Kind::malformed);
}

TEST_F(ForegroundTransfersTests, AReplyOver64KiBIsRefusedBeforeItsStatusIsRead) {
    std::string padded = receipt(range, true);
    // Goes in before the closing brace, so the reply stays valid JSON. The text around the x's
    // takes 11 characters (10 before, the closing quote after), which brings the total to exactly
    // 65536, the largest size let through.
    padded.insert(padded.size() - 1, ", \"pad\": \"" + std::string(65536 - padded.size() - 11, 'x') + "\"");
    ASSERT_EQ(padded.size(), 65536u);
    http->reply(200, padded);
    EXPECT_EQ(testing::runTask(upload(now + 1h)).rangeID, range);

    const TransferReplyTooLarge fallback;
    // One byte over. A trailing space leaves the JSON valid, so only the size can be the reason
    // for refusal.
    EXPECT_NO_THROW(failure(200, padded + " ", fallback));
    // Size comes before status: this 401 must not turn into an authorization failure.
    EXPECT_NO_THROW(failure(401, std::string(70000, ' '), fallback));
    http->fail(ResponseTooLargeError(16 << 20));
    EXPECT_NO_THROW(testing::errorOf<TransferReplyTooLarge>([&] { testing::runTask(upload(now + 1h)); }, fallback));
}

TEST_F(ForegroundTransfersTests, TransportFailuresPassAndAnAnswerThatIsNotHTTPIsRejected) {
    http->fail(HTTPError(HTTPError::Kind::network, "down"));
    EXPECT_THROW(testing::runTask(upload(now + 1h)), HTTPError);
    http->fail(OrvanAPIError(0, "no_http_response", true));
    EXPECT_EQ(
        testing::errorOf<ServiceError>([&] { testing::runTask(upload(now + 1h)); }, ServiceError::insecureEndpoint()),
        ServiceError::rejected(0));
}

}  // namespace
}  // namespace orvan

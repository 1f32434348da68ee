#include "core/service/HTTPTransport.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/async/RunLoop.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/PacedBodyServer.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using testing::PacedBodyServer;

// The service clients' time-out is the longest wait without progress: an answer that keeps trickling in
// arrives however long it takes as a whole, one that goes quiet for the time-out fails as "timeout".
TEST(URLSessionTransportTest, TimeOutCountsOnlyTimeWithoutProgress) {
    HTTPSession session;
    auto transport = std::make_shared<URLSessionTransport>(session);
    RunLoop loop;

    auto request = [](const PacedBodyServer& server) {
        HTTPRequest r;
        r.url = server.baseURL();
        r.timeoutSeconds = 0.3;
        return r;
    };
    PacedBodyServer trickle(8, 1, [](std::size_t) { return 100ms; });
    auto [body, response] = loop.runUntilDone(sendMappingFailures(transport, request(trickle)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(body.size(), 8u);

    PacedBodyServer stall(8, 1, [](std::size_t index) { return index == 2 ? 500ms : 10ms; });
    HTTPRequest stalled = request(stall);
    const auto error = testing::errorOf<OrvanAPIError>(
        [&] { loop.runUntilDone(sendMappingFailures(transport, stalled)); }, OrvanAPIError::transport("none"));
    EXPECT_EQ(error, OrvanAPIError::transport("timeout"));
}

// A reply too large to hold (a hostile or broken service) is a clear failure that no retry would mend.
TEST(URLSessionTransportTest, AnOversizedReplyFailsAsTooLarge) {
    HTTPSession session;
    auto transport = std::make_shared<URLSessionTransport>(session);
    RunLoop loop;
    PacedBodyServer huge(1LL << 30, 256 << 10);
    HTTPRequest request;
    request.url = huge.baseURL();
    const auto error = testing::errorOf<OrvanAPIError>(
        [&] { loop.runUntilDone(sendMappingFailures(transport, request)); }, OrvanAPIError::transport("none"));
    EXPECT_EQ(error, OrvanAPIError(0, "response_too_large", false));
    EXPECT_LT(huge.bytesSent(), 1LL << 26);
}

// A transport made for larger replies (the canvas page's fetches) takes them whole; the default one refuses.
TEST(URLSessionTransportTest, ATransportOfALargerLimitTakesRepliesAboveTheDefault) {
    HTTPSession session;
    RunLoop loop;
    constexpr std::size_t bytes = HTTPSession::kMaxDataBytes + 1024;
    PacedBodyServer large(bytes, 256 << 10);
    HTTPRequest request;
    request.url = large.baseURL();
    auto wide = std::make_shared<URLSessionTransport>(session, 32u << 20);
    EXPECT_EQ(loop.runUntilDone(sendMappingFailures(wide, request)).first.size(), bytes);
    PacedBodyServer again(bytes, 256 << 10);
    request.url = again.baseURL();
    auto plain = std::make_shared<URLSessionTransport>(session);
    const auto error = testing::errorOf<OrvanAPIError>([&] { loop.runUntilDone(sendMappingFailures(plain, request)); },
                                                       OrvanAPIError::transport("none"));
    EXPECT_EQ(error, OrvanAPIError(0, "response_too_large", false));
}

}  // namespace
}  // namespace orvan

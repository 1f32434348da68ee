#include "os/http/HTTPEngine.h"

#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvan {
namespace {

using namespace std::chrono_literals;

// What a transfer's sink was told: how it ended, and on which thread.
struct RecordingSink final : HTTPTransferSink {
    BodyVerdict body(const std::uint8_t*, std::size_t) override { return BodyVerdict::take(); }
    void complete(std::exception_ptr error, const HTTPResponse& response) override {
        std::lock_guard lock(mutex);
        completedOn = std::this_thread::get_id();
        status = response.status;
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const HTTPError& failure) {
            kind = failure.kind;
        } catch (...) {}
    }
    std::mutex mutex;
    std::optional<std::thread::id> completedOn;
    std::optional<HTTPError::Kind> kind;
    int status = 0;
};

// Something of the engine thread's own that lives until the thread ends, as the libraries under curl keep state
// per thread and clean it up as the thread ends; its end takes a moment.
struct EngineThreadState {
    std::shared_ptr<std::atomic<bool>> gone;
    ~EngineThreadState() {
        if (!gone) return;
        std::this_thread::sleep_for(100ms);
        gone->store(true);
    }
};
thread_local EngineThreadState engineThreadState;

// Shutting down waits for the engine thread itself to end, not only for it to be done with its transfers: once
// shutDown returns, nothing of that thread runs any more (its per-thread state is cleaned up).
TEST(HTTPEngineTest, ShuttingDownReturnsOnlyOnceTheEngineThreadHasEnded) {
    testing::LoopbackServer server;
    server.route("GET", "/ok", 200, "fine");
    server.start();
    auto gone = std::make_shared<std::atomic<bool>>(false);
    // The owner look-up of a loopback connection runs on the engine thread.
    HTTPEngine engine(10s, LoopbackPeerCheck([gone](int) -> std::optional<uid_t> {
                          engineThreadState.gone = gone;
                          return ::getuid();
                      }));
    auto sink = std::make_shared<RecordingSink>();
    HTTPRequest request;
    request.url = server.url("/ok");
    engine.makeTransfer(request, sink, {})->start();
    for (int i = 0; i < 10'000; ++i) {
        {
            std::lock_guard lock(sink->mutex);
            if (sink->completedOn) break;
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(sink->status, 200);
    EXPECT_TRUE(engine.threadRunning()) << "the thread lingers for the next transfer";

    ASSERT_TRUE(engine.shutDown(10s));
    EXPECT_TRUE(gone->load()) << "shutDown returned while the engine thread was still ending";
    EXPECT_FALSE(engine.threadRunning());
}

// An engine that never ran a transfer, once shut down, fails a new one as cancelled at once, on the caller's thread,
// and starts no thread for it.
TEST(HTTPEngineTest, AnEngineShutDownBeforeItsFirstTransferRefusesTheNextAtOnceAndStartsNoThread) {
    HTTPEngine engine(10s);
    ASSERT_TRUE(engine.shutDown(0ms));
    auto sink = std::make_shared<RecordingSink>();
    HTTPRequest request;
    request.url = "http://127.0.0.1:9/never";
    engine.makeTransfer(request, sink, {})->start();
    std::lock_guard lock(sink->mutex);
    EXPECT_EQ(sink->completedOn, std::this_thread::get_id());
    EXPECT_EQ(sink->kind, HTTPError::Kind::cancelled);
    EXPECT_FALSE(engine.threadRunning());
    EXPECT_EQ(engine.activeTransfers(), 0u);
}

}  // namespace
}  // namespace orvan

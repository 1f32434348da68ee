#include "app/shell/SystemEnvironment.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "os/http/HTTP.h"
#include "tests/support/LoopbackServer.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// A loopback check that holds the engine thread inside a transfer until released, as a quit can find it: a request
// sent in the app's last moments starts the process's first engine thread, which loads libcurl and initialises the
// TLS library under it while the main thread goes on to end the process.
struct HeldEngineThread {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    LoopbackPeerCheck check() {
        return LoopbackPeerCheck([this](int) -> std::optional<uid_t> {
            std::unique_lock lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            return ::getuid();
        });
    }
    bool waitEntered() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The process runs its exit handlers (the TLS library's clean-up among them) only once the HTTP engine's thread has
// ended: while it is held inside a transfer the end is refused (the process then ends without them), however much
// at rest the runtime's threads are; once it is let go it is shut down, and what it ran failed.
TEST(SettleForExitTest, TheProcessEndsThroughItsExitHandlersOnlyOnceTheHTTPEngineThreadHasEnded) {
    testing::LoopbackServer server;
    server.routeHang("GET", "/hang");
    server.start();
    HeldEngineThread held;
    HTTPSession http(std::nullopt, HTTPSession::kDefaultEngineLinger, held.check());
    struct ReleaseAtEnd {
        HeldEngineThread& held;
        ~ReleaseAtEnd() { held.release(); }  // before the session, whose end joins the thread
    } releaseAtEnd{held};
    RunLoop loop;
    HTTPRequest request;
    request.url = server.url("/hang");
    auto sending = spawn(loop, http.data(request));
    loop.runUntilIdle();
    ASSERT_TRUE(held.waitEntered());

    EXPECT_FALSE(settleForExit(100ms, http));
    EXPECT_TRUE(http.engineThreadRunning());
    held.release();
    EXPECT_TRUE(settleForExit(10s, http));
    EXPECT_FALSE(http.engineThreadRunning());
    EXPECT_THROW(loop.runUntilDone(sending.value()), HTTPError);
}

}  // namespace
}  // namespace orvan

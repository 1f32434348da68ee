#pragma once

// Test helpers of the launcher model gateway: a transport whose replies can be held back, and a fixture with a
// provider (and a scripted token provider) on a RunLoop driven by a ManualClock.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"
#include "base/async/Async.h"
#include "base/async/BlockingGuard.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan::testing {

// A FakeHTTPTransport whose replies wait while `hold()` is in force, until `release()`.
class HeldTransport final : public HTTPTransport {
public:
    FakeHTTPTransport fake;

    void hold() { gate_ = std::make_shared<OnceSignal>(); }
    void release() {
        if (gate_) gate_->fire();
    }

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        std::shared_ptr<OnceSignal> gate = gate_;
        if (gate) co_await waitFor(*gate);
        auto reply = fake.send(std::move(request));
        co_return co_await std::move(reply);
    }

private:
    std::shared_ptr<OnceSignal> gate_;
};

inline std::string accessJSON(const std::string& validUntil, const std::string& plan = "personal",
                              const std::string& accountID = "acc-personal", const std::string& kind = "personal",
                              const std::string& accountFlags = R"("can_view":true,"can_spend":true)", int schema = 2,
                              const std::string& appID = "orvan") {
    return R"({"plan":")" + plan + R"(","account_id":")" + accountID + R"(","schema_version":)" +
           std::to_string(schema) + R"(,"app_id":")" + appID + R"(","user_id":"user-1","valid_until":")" + validUntil +
           R"(","accounts":[{"account_id":")" + accountID + R"(","kind":")" + kind + R"(","role":"owner",)" +
           accountFlags + "}]}";
}

class GatewayTest : public ::testing::Test {
protected:
    GatewayTest() : loop(clock) {
        transport = std::make_shared<HeldTransport>();
        tokens = std::make_shared<FakeTokenProvider>();
        provider = PlatformProvider::create(providerOptions());
    }
    ~GatewayTest() override { loop.runUntilIdle(); }

    // The provider's options: this fixture's loop (also for file work), clock, transport and folder, and a
    // jitter factor of 1.0.
    PlatformProvider::Options providerOptions() {
        PlatformProvider::Options options;
        options.executor = &loop;
        options.clock = clock;
        options.transport = transport;
        options.runsDirectory = folder.path() / "PendingOperations";
        options.fileExecutor = &fileWork;  // the run store's file work runs as the loop is driven
        options.random = [] { return std::uint64_t(1) << 52; };
        options.environment = OrvanEnvironment::staging;
        return options;
    }

    PlatformSession session(std::string subject = "subject-1", std::string base = "https://platform.test/base") {
        return PlatformSession("https://issuer.test", std::move(subject), *URL::parse(base), tokens);
    }
    void attach(std::string subject = "subject-1") { provider->attach(session(std::move(subject))); }

    template <class T>
    TaskHandle<T> start(Task<T> task) {
        TaskHandle<T> handle = spawn(loop, std::move(task));
        loop.runUntilIdle();
        return handle;
    }
    // The PlatformError a finished task ended with (a test failure for anything else).
    template <class T>
    PlatformError platformErrorOf(const TaskHandle<T>& handle) {
        EXPECT_TRUE(handle.isDone());
        return errorOf<PlatformError>([&] { handle.wait(); }, PlatformError("none"));
    }
    template <class T>
    PlatformError platformErrorOf(Task<T> task) {
        return platformErrorOf(start(std::move(task)));
    }

    // The run store's folder, for the test's own setting up and looking at the disk on the loop's thread:
    // blocking is allowed until the end of the statement.
    struct AllowedFolder {
        AllowBlocking allow;
        const PlatformRunFolder& folder;
        const PlatformRunFolder* operator->() const { return &folder; }
    };
    AllowedFolder diskRuns() { return {{}, provider->runs().folder()}; }

    TimePoint now() const { return clock.wallNow(); }
    std::string validFor(double secondsFromNow) const {
        return formatRFC3339(
            now() + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(secondsFromNow)), 3);
    }

    ManualClock clock;
    RunLoop loop;
    BlockingWorkOnLoop fileWork{loop};
    TemporaryDirectory folder;
    std::shared_ptr<HeldTransport> transport;
    std::shared_ptr<FakeTokenProvider> tokens;
    std::shared_ptr<PlatformProvider> provider;
};

}  // namespace orvan::testing

#include "folders/supervisor/WorkerSupervisor.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/process/CommandOutput.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/folders/FakeNativeSession.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

class MemorySecrets : public SecretStore {
public:
    std::optional<Bytes> read(const std::string&, const std::string&) override { return std::nullopt; }
    void write(const Bytes&, const std::string&, const std::string&) override {}
    Bytes add(const Bytes& data, const std::string&, const std::string&) override { return data; }
    bool lasting() const override { return true; }
};

constexpr const char* kAccountID = "5A4E2C1B-0000-4000-8000-000000000001";

struct SupervisorFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    testing::BlockingWorkOnLoop blocking{loop};
    TemporaryDirectory folder;
    std::shared_ptr<testing::FakeHTTPTransport> transport = std::make_shared<testing::FakeHTTPTransport>();
    std::shared_ptr<testing::FakeNativeSession> session = std::make_shared<testing::FakeNativeSession>();
    std::shared_ptr<ProgressStore> progress = std::make_shared<ProgressStore>();
    std::atomic<int> probes{0};
    int capabilitiesStatus = 200;
    std::string capabilities = R"({"local_execution":true,"native_progress":1})";
    std::string me = std::string(R"({"id":")") + kAccountID + "\"}";

    SupervisorFixture() {
        transport->setFallback([this](const HTTPRequest& request) {
            HTTPResponse response;
            response.url = request.url;
            response.status = 200;
            std::string body = "{}";
            if (request.url.ends_with("/api/v1/capabilities")) {
                response.status = capabilitiesStatus;
                body = capabilities;
            } else if (request.url.ends_with("/api/v1/me")) {
                body = me;
            }
            return std::make_pair(toBytes(body), response);
        });
    }

    std::filesystem::path workDirectory() const { return folder.path() / "Orvan" / "Folders"; }

    std::shared_ptr<WorkerSupervisor> make() {
        SupervisorConfiguration configuration{.command = WorkerCommand("/nonexistent/orvan-worker"),
                                              .directory = workDirectory(),
                                              .origin = "https://backend.example"};
        SupervisorServices services;
        services.clock = clock;
        services.executor = &loop;
        services.blocking = &blocking;
        services.probe = [this](WorkerCommand) -> Task<int> {
            ++probes;
            co_return 2;
        };
        return WorkerSupervisor::create(NativeClient("https://backend.example", transport, session),
                                        std::make_shared<MemorySecrets>(), std::move(configuration), progress,
                                        std::move(services));
    }

    template <class T>
    T run(Task<T> task) {
        T value = loop.runUntilDone(std::move(task));
        loop.runUntilIdle();
        return value;
    }
    void run(Task<void> task) {
        loop.runUntilDone(std::move(task));
        loop.runUntilIdle();
    }

    std::size_t requestsTo(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : transport->requests())
            if (request.url.ends_with(path)) ++count;
        return count;
    }

    // Whether another process can take the folder-work lock now.
    bool otherProcessGetsTheLock() {
        AllowBlocking child;
        return commandOutput({"flock", "-n", (workDirectory() / "executor.lock").string(), "true"}).has_value();
    }
};

TEST_F(SupervisorFixture, HoldsTheLockWhileStartedAndProbesOncePerStart) {
    auto supervisor = make();
    EXPECT_TRUE(run(supervisor->start()));
    EXPECT_TRUE(run(supervisor->start()));
    EXPECT_EQ(probes, 1);
    EXPECT_FALSE(otherProcessGetsTheLock());
    EXPECT_EQ(permissions(workDirectory()), 0700u);

    // A second supervisor over the same directory is refused, as another process would be.
    auto second = make();
    EXPECT_FALSE(run(second->start()));

    run(supervisor->stop());
    EXPECT_TRUE(otherProcessGetsTheLock());
    EXPECT_TRUE(run(second->start()));
    run(second->stop());
    EXPECT_TRUE(run(supervisor->start()));
    EXPECT_EQ(probes, 3);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, ASymbolicLinkAtTheLockPathIsRefused) {
    AllowBlocking files;
    std::filesystem::create_directories(workDirectory());
    std::filesystem::create_symlink(folder.path() / "elsewhere", workDirectory() / "executor.lock");
    EXPECT_FALSE(run(make()->start()));
}

TEST_F(SupervisorFixture, TheAccountMayRunLocalWorkOnlyWhenTheServiceSaysSo) {
    struct Case {
        std::string capabilities;
        bool account;
        bool progress;
    };
    const Case cases[] = {
        {R"({"local_execution":true,"native_progress":1})", true, true},
        {R"({"local_execution":true,"native_progress":1.0})", true, true},
        {R"({"local_execution":true,"native_progress":2})", true, false},
        {R"({"local_execution":true,"native_progress":true})", true, false},
        {R"({"local_execution":true,"native_progress":"1"})", true, false},
        {R"({"local_execution":true})", true, false},
        {R"({"native_progress":1})", false, false},
        {R"({"local_execution":false})", false, false},
        {R"({"local_execution":"true"})", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        capabilities = c.capabilities;
        auto supervisor = make();
        ASSERT_TRUE(run(supervisor->start()));
        auto account = run(supervisor->account());
        EXPECT_EQ(account.has_value(), c.account);
        if (account) {
            EXPECT_EQ(account->id, kAccountID);
            EXPECT_EQ(account->progress, c.progress);
            EXPECT_EQ(account->generation, 1u);
        }
        run(supervisor->stop());
    }
    capabilities = R"({"local_execution":true})";
    me = R"({"id":"not-a-uuid"})";
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(run(supervisor->account()), std::nullopt);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, SleepsLongWhenIdleAndWakesAtOnce) {
    capabilitiesStatus = 503;
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(29s);
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(1s);
    EXPECT_EQ(requestsTo("/capabilities"), 2u);
    run(supervisor->wake());
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    // The timer of the sleep that the wake-up ended does not end the next one early.
    loop.advance(29s);
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    run(supervisor->stop());
    loop.advance(60s);
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
}

TEST_F(SupervisorFixture, TheAccountIsCheckedAgainAfterAMinuteOrANewSession) {
    auto supervisor = make();
    run(supervisor->start());
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(30s);  // trusted still
    EXPECT_EQ(requestsTo("/capabilities"), 1u);
    loop.advance(30s);
    EXPECT_EQ(requestsTo("/capabilities"), 2u);

    session->setGeneration(2);
    run(supervisor->sessionChanged());
    EXPECT_EQ(requestsTo("/capabilities"), 3u);
    EXPECT_EQ(run(supervisor->account())->generation, 2u);

    // Signed out: every round fails without a token and the loop goes on.
    session->setToken(std::nullopt);
    session->setGeneration(3);
    run(supervisor->sessionChanged());
    EXPECT_EQ(run(supervisor->account()), std::nullopt);
    const auto sent = transport->requestCount();
    loop.advance(60s);
    EXPECT_EQ(transport->requestCount(), sent);
    run(supervisor->stop());
}

TEST_F(SupervisorFixture, LoadReportsTheStepPlacesAndCounters) {
    auto supervisor = make();
    EXPECT_EQ(run(supervisor->load()), WorkerSupervisor::Load{});
}

}  // namespace
}  // namespace orvan

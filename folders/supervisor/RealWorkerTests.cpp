// Folder work with the real worker program: a question answered through a scripted platform, a result the
// service did not take delivered once by the outbox, and a real folder read into the journal.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/folders/FakeNativeSession.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

class LastingSecrets : public SecretStore {
public:
    std::optional<Bytes> read(const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        auto found = items_.find({service, account});
        if (found == items_.end()) return std::nullopt;
        return found->second;
    }
    void write(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        items_[{service, account}] = data;
    }
    Bytes add(const Bytes& data, const std::string& service, const std::string& account) override {
        std::lock_guard lock(mutex_);
        return items_.try_emplace({service, account}, data).first->second;
    }
    bool lasting() const override { return true; }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Bytes> items_;
};

constexpr const char* kAccount = "5A4E2C1B-0000-4000-8000-000000000002";

struct RealWorkerFixture : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    // File and keychain work runs on the loop, so that none is left in flight on another thread at the end.
    testing::BlockingWorkOnLoop blocking{loop};
    TemporaryDirectory folder;
    std::shared_ptr<testing::FakeHTTPTransport> transport = std::make_shared<testing::FakeHTTPTransport>();
    std::shared_ptr<testing::FakeNativeSession> session = std::make_shared<testing::FakeNativeSession>();
    std::shared_ptr<ProgressStore> progress = std::make_shared<ProgressStore>();
    std::mutex mutex;
    std::deque<std::string> claims;
    int completeStatus = 200;

    RealWorkerFixture() {
        transport->setFallback([this](const HTTPRequest& request) {
            std::lock_guard lock(mutex);
            HTTPResponse response;
            response.url = request.url;
            response.status = 200;
            std::string body = "{}";
            if (request.url.ends_with("/api/v1/capabilities")) {
                body = R"({"local_execution":true,"native_progress":0})";
            } else if (request.url.ends_with("/api/v1/me")) {
                body = std::string(R"({"id":")") + kAccount + "\"}";
            } else if (request.url.ends_with("/claim")) {
                body = R"({"data":null})";
                if (!claims.empty()) {
                    body = claims.front();
                    claims.pop_front();
                }
            } else if (request.url.ends_with("/dispatch")) {
                body = R"({"access":{"run_id":"run-1"}})";
            } else if (request.url.ends_with("/complete")) {
                response.status = completeStatus;
            }
            return std::make_pair(toBytes(body), response);
        });
    }

    std::shared_ptr<WorkerSupervisor> make(WorkerCommand command) {
        SupervisorConfiguration configuration{
            .command = std::move(command),
            .directory = folder.path() / "Folders",
            .origin = "https://backend.example",
            .platformURL = []() -> Task<std::optional<std::string>> { co_return std::nullopt; },
            .platformToken = []() -> Task<std::string> { co_return "platform-token"; }};
        SupervisorServices services;
        services.clock = clock;
        services.executor = &loop;
        services.blocking = &blocking;
        services.launch = [this](const WorkerCommand& command, int protocol) {
            return WorkerProcess::start(command, protocol, clock);
        };
        return WorkerSupervisor::create(NativeClient("https://backend.example", transport, session),
                                        std::make_shared<LastingSecrets>(), std::move(configuration), progress,
                                        std::move(services));
    }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
    void run(Task<void> task) { loop.runUntilDone(std::move(task)); }
    // Drives the loop, waiting for the worker's threads, until `done` holds.
    void waitFor(const std::function<bool()>& done) {
        loop.driveWhile([&] { return !done(); });
    }
    std::vector<JSON> bodiesTo(std::string_view suffix) const {
        std::vector<JSON> bodies;
        for (const auto& request : transport->requests())
            if (request.url.ends_with(suffix)) bodies.push_back(JSON::parse(request.body));
        return bodies;
    }
};

TEST_F(RealWorkerFixture, AResultTheServiceDidNotTakeIsDeliveredOnceByTheOutbox) {
    const auto script = folder.path() / "script.json";
    {
        AllowBlocking files;
        writeFileAtomic(
            script,
            R"({"events":[["text","Hello "],["text","there"],["completion",{"stop_reason":"end"}]],"ledger":")" +
                (folder.path() / "ledger").string() + "\"}");
    }
    claims.push_back(R"({"job_id":"job-1","attempt":1,"token":"lease-1","plan":{"protocol":1,"kind":"turn",)"
                     R"("provider":"p","model":"m","request":{"messages":[{"role":"user","content":"hi"}]}}})");
    completeStatus = 503;
    auto supervisor = make(WorkerCommand(ORVAN_WORKER_SCRIPTED_PATH, {}, {{"ORVAN_WORKER_SCRIPT", script.string()}}));
    ASSERT_TRUE(run(supervisor->start()));

    // The question runs to its result, which the service refuses for now: the attempt needs attention.
    waitFor([&] { return !bodiesTo("/attention").empty(); });
    ASSERT_EQ(bodiesTo("/complete").size(), 1u);
    EXPECT_EQ(bodiesTo("/complete")[0]["text"], JSON("Hello there"));
    EXPECT_EQ(bodiesTo("/operation").size(), 1u);
    EXPECT_EQ(bodiesTo("/attention")[0]["code"], JSON("HTTP_503"));

    // The question's end starts an outbox delivery, which completes the stored result.
    {
        std::lock_guard lock(mutex);
        completeStatus = 200;
    }
    // Its "done" records the counts for this session.
    waitFor([&] { return progress->withState([](ProgressStore::State& s) { return s.delivery.generation == 1; }); });
    ASSERT_EQ(bodiesTo("/complete").size(), 2u);
    EXPECT_EQ(progress->state(1)["delivery"], JSON::object({{"pending", 0}, {"conflicts", 0}}));
    EXPECT_EQ(bodiesTo("/complete")[1]["text"], JSON("Hello there"));
    EXPECT_EQ(bodiesTo("/complete")[1]["token"], JSON("lease-1"));

    // A later delivery finds nothing left to deliver.
    loop.advance(31s);
    loop.advance(31s);
    EXPECT_EQ(bodiesTo("/complete").size(), 2u);
    run(supervisor->stop());
    loop.advance(10s);
}

TEST_F(RealWorkerFixture, AFolderIsReadIntoTheJournal) {
    const auto notes = folder.path() / "Notes";
    {
        AllowBlocking files;
        std::filesystem::create_directories(notes);
        for (const char* name : {"a.txt", "b.md", "c.txt"}) writeFileAtomic(notes / name, std::string("some text\n"));
    }
    auto supervisor = make(WorkerCommand(ORVAN_WORKER_PATH));
    ASSERT_TRUE(run(supervisor->start()));
    run(supervisor->addFolder(FolderGrant{"src-1", std::string("node-1"), std::nullopt, notes.string(), "Notes"},
                              kAccount));
    waitFor([&] {
        auto states = run(supervisor->folders());
        return !states.empty() && std::holds_alternative<FolderState::Indexed>(states[0].phase);
    });
    const FolderState state = run(supervisor->folders()).at(0);
    ASSERT_TRUE(state.info);
    EXPECT_EQ(state.info->fileCount, 3);
    EXPECT_EQ(state.info->digest.size(), 64u);
    run(supervisor->stop());
    loop.advance(10s);
}

}  // namespace
}  // namespace orvan

// Folder work with the real worker program: a question answered through a scripted platform, a result the
// service did not take delivered once by the outbox, and a real folder read into the journal.

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "folders/supervisor/WorkerSupervisor.h"
#include "tests/support/folders/FolderWorkFixture.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAccount = testing::FolderWorkFixture::kAccountID;

struct RealWorkerFixture : ::testing::Test, testing::FolderWorkFixture {
    RealWorkerFixture() { replies["/api/v1/capabilities"].second = R"({"local_execution":true,"native_progress":0})"; }

    std::shared_ptr<WorkerSupervisor> make(WorkerCommand command) { return makeSupervisor(std::move(command)); }

    template <class T>
    T run(Task<T> task) {
        return loop.runUntilDone(std::move(task));
    }
    void run(Task<void> task) { loop.runUntilDone(std::move(task)); }
    // Drives the loop, waiting for the worker's threads, until `done` holds.
    void waitFor(const std::function<bool()>& done) {
        loop.driveWhile([&] { return !done(); });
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
    replies["/complete"] = {503, "{}"};
    auto supervisor = make(WorkerCommand(ORVAN_WORKER_SCRIPTED_PATH, {}, {{"ORVAN_WORKER_SCRIPT", script.string()}}));
    ASSERT_TRUE(run(supervisor->start()));

    // The question runs to its result, which the service refuses for now: the attempt needs attention.
    waitFor([&] { return !bodiesTo("/attention").empty(); });
    ASSERT_EQ(bodiesTo("/complete").size(), 1u);
    EXPECT_EQ(bodiesTo("/complete")[0]["text"], JSON("Hello there"));
    EXPECT_EQ(bodiesTo("/operation").size(), 1u);
    EXPECT_EQ(bodiesTo("/attention")[0]["code"], JSON("HTTP_503"));

    // The question's end starts an outbox delivery, which completes the stored result.
    replies["/complete"].first = 200;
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

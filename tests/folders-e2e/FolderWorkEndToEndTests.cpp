// Folder work end to end: the host program (FolderWorkHost over the real transport) and the real orvan-worker
// against the local backend fixture on a port of its own. A folder is attached to a canvas and read; a question
// is claimed, dispatched and answered step by step with its operation and progress; the host is killed with
// SIGKILL while its completion is unanswered; started again, it delivers the result from the worker's journal
// exactly once, and a second process is refused the folder work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/LocalBackend.h"

namespace orvan::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kAnswer = "The plan: a budget, then ideas.";
constexpr const char* kCanvas = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvan-folders-e2e-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One run of the host program, read line by line.
class Host {
public:
    Host(const LocalBackend& backend, const std::string& token, const std::filesystem::path& support,
         std::optional<std::filesystem::path> attach = std::nullopt)
        : process_(arguments(backend, token, support, attach)) {
        const std::optional<std::string> first = process_.readLine(30);
        if (first && first->starts_with("pid ")) pid_ = std::stoi(first->substr(4));
    }

    bool started() const { return pid_ > 0; }
    void kill() const { ::kill(pid_, SIGKILL); }

    // Reads lines until one starts with `prefix` (it is returned) or nothing comes for a minute.
    std::optional<std::string> waitFor(const std::string& prefix) {
        for (;;) {
            std::optional<std::string> line = process_.readLine(60);
            if (!line) return std::nullopt;
            seen_.push_back(*line);
            if (line->starts_with(prefix)) return line;
        }
    }
    const std::vector<std::string>& seen() const { return seen_; }

private:
    static std::vector<std::string> arguments(const LocalBackend& backend, const std::string& token,
                                              const std::filesystem::path& support,
                                              const std::optional<std::filesystem::path>& attach) {
        std::vector<std::string> list{ORVAN_FOLDER_WORK_HOST, "--backend", backend.origin(),
                                      "--device-token",       token,       "--support",
                                      support.string(),       "--worker",  ORVAN_WORKER_PATH};
        if (attach) list.insert(list.end(), {"--attach", attach->string(), "--canvas", kCanvas});
        return list;
    }

    ChildProcess process_;
    int pid_ = -1;
    std::vector<std::string> seen_;
};

// Waits until nothing holds the folder-work lock in `support`. A host the test has reaped can leave the lock's
// open file behind for a moment in a process of its own making (a sanitizer's exit-time tracer shares its
// descriptors), and a host started then would be refused. False after 30 s.
bool lockFreed(const std::filesystem::path& support) {
    const std::filesystem::path path = support / "Orvan" / "Folders" / "executor.lock";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Polls the backend's record of folder work until `done` holds or a minute passes.
json waitForWork(const LocalBackend& backend, const std::function<bool(const json&)>& done) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        json record = backend.folderWork();
        if (done(record) || std::chrono::steady_clock::now() > until) return record;
        std::this_thread::sleep_for(20ms);
    }
}

TEST(FolderWorkEndToEnd, AResultIsDeliveredOnceAcrossAKilledHost) {
    LocalBackend backend;
    backend.start();
    const std::string token = backend.signInDevice("dev-1");
    // An answer slow enough for its text to reach the service as progress before the result.
    backend.useScript(
        {{"answers", json::array({{{"question", "What is planned?"},
                                   {"deltas", json::array({{{"text", "The plan: "}, {"pause_ms", 0}},
                                                           {{"text", "a budget, "}, {"pause_ms", 1500}},
                                                           {{"text", "then ideas."}, {"pause_ms", 1500}}})}}})}});
    TemporaryFolder temporary;
    const std::filesystem::path notes = temporary.path() / "Notes";
    const std::filesystem::path support = temporary.path() / "support";
    std::filesystem::create_directories(notes);
    std::filesystem::create_directories(support);
    for (const char* name : {"plan.md", "budget.txt", "ideas.txt"}) std::ofstream(notes / name) << "notes of " << name;

    const std::string job = backend.queueFolderQuestion(
        {{"protocol", 1},
         {"kind", "turn"},
         {"provider", "local"},
         {"model", "local-swift"},
         {"request", {{"messages", json::array({{{"role", "user"}, {"content", "What is planned?"}}})}}}});
    backend.holdFolderCompletions(true);

    // First run: attach and read the folder; the question runs until its completion goes unanswered.
    {
        Host host(backend, token, support, notes);
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(host.waitFor("lock held"));
        const std::optional<std::string> attached = host.waitFor("attached ");
        ASSERT_TRUE(attached);
        const json sources = backend.folderWork()["sources"];
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_EQ(sources[0]["label"], "Notes");
        EXPECT_EQ(sources[0]["canvas_id"], kCanvas);
        const std::string source = sources[0]["id"];
        EXPECT_NE(attached->find(source), std::string::npos) << *attached;
        ASSERT_TRUE(host.waitFor("folder " + source + " indexed"));

        const json record = waitForWork(backend, [](const json& r) { return r["held_completions"] >= 1; });
        ASSERT_GE(record["held_completions"], 1) << record.dump(2);
        host.kill();
        const json& run = record["jobs"][job];
        EXPECT_TRUE(run["claimed"]);
        ASSERT_EQ(run["dispatches"].size(), 1u) << run.dump(2);
        EXPECT_EQ(run["dispatches"][0]["step"], 0);
        ASSERT_EQ(run["operations"].size(), 1u) << run.dump(2);
        EXPECT_EQ(run["operations"][0]["step"], 0);
        EXPECT_GE(run["heartbeats"], 1);
        EXPECT_TRUE(run["attention"].empty()) << run.dump(2);
        EXPECT_TRUE(run["completions"].empty());
        // The growing answer reached the service as numbered checkpoints.
        ASSERT_FALSE(run["checkpoints"].empty()) << run.dump(2);
        EXPECT_FALSE(run["text"].get<std::string>().empty()) << run.dump(2);
        EXPECT_TRUE(std::string(kAnswer).starts_with(run["text"].get<std::string>())) << run.dump(2);
    }

    // Started again, the outbox delivers the stored result once; a second process is refused the folder work.
    backend.holdFolderCompletions(false);
    ASSERT_TRUE(lockFreed(support));
    {
        Host host(backend, token, support);
        ASSERT_TRUE(host.waitFor("lock held"));
        const json record = waitForWork(backend, [&](const json& r) { return !r["jobs"][job]["completions"].empty(); });
        const json& run = record["jobs"][job];
        ASSERT_EQ(run["completions"].size(), 1u) << record.dump(2);
        EXPECT_EQ(run["completions"][0]["text"], kAnswer);
        EXPECT_EQ(run["completions"][0]["attempt"], 1);
        EXPECT_EQ(host.waitFor("outbox done"), "outbox done pending 0 conflicts 0");

        Host second(backend, token, support);
        EXPECT_TRUE(second.waitFor("lock refused"));
    }

    // The worker took the service's answer as delivered: a later delivery finds nothing to offer.
    ASSERT_TRUE(lockFreed(support));
    {
        Host host(backend, token, support);
        ASSERT_TRUE(host.waitFor("lock held"));
        EXPECT_EQ(host.waitFor("outbox done"), "outbox done pending 0 conflicts 0");
    }
    const json run = backend.folderWork()["jobs"][job];
    EXPECT_EQ(run["completions"].size(), 1u);
    EXPECT_EQ(run["refused_completions"], 0) << run.dump(2);
    EXPECT_TRUE(backend.violations().empty());
}

}  // namespace
}  // namespace orvan::testing

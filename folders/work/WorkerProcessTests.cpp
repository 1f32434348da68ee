/*
 * Checks how bytes become lines, how a line becomes a JSON object, and how a child process is
 * started, spoken to, waited for and killed. The process tests share a fixture that writes a shell
 * script into a temporary folder and drives each task on its own run loop until it ends. Waits for
 * a started worker run on the fixture's manual clock, so a test decides when a timeout falls due.
 * A probe is given no clock here and gets short bounds instead.
 */
#include "folders/work/WorkerProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <cstdlib>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using Kind = WorkerProcess::Failure::Kind;

// Returns only the lines completed by this feed. The framer keeps an unfinished rest, so
// consecutive calls on one framer act as one stream.
std::vector<std::string> frame(LineFramer& framer, const std::string& bytes, LineFramer::Outcome* outcome = nullptr) {
    std::vector<std::string> lines;
    auto result = framer.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                              [&](std::string line) { lines.push_back(std::move(line)); });
    if (outcome) *outcome = result;
    return lines;
}

TEST(LineFramer, SplitsLinesAcrossChunksUnderTheLimit) {
    LineFramer framer(WorkerProcess::limitFor(1));
    // The first feed ends one line and leaves {"b" waiting. The next two add :2 and }, so the
    // second line comes out whole only at its newline.
    EXPECT_EQ(frame(framer, "{\"a\":1}\n{\"b\""), std::vector<std::string>{"{\"a\":1}"});
    EXPECT_TRUE(frame(framer, ":2").empty());
    EXPECT_EQ(frame(framer, "}\n"), std::vector<std::string>{"{\"b\":2}"});
    EXPECT_EQ(framer.buffered(), 0u);

    LineFramer::Outcome outcome;
    LineFramer exact(WorkerProcess::kLineLimit);
    // The newline counts towards the limit: kLineLimit - 1 characters and a newline pass, while
    // kLineLimit characters and a newline do not.
    std::string longest(WorkerProcess::kLineLimit - 1, 'x');
    // Each feed overwrites the outcome, so the check below sees the one from the feed that brought
    // the newline.
    for (std::size_t at = 0; at < longest.size(); at += 4096) frame(exact, longest.substr(at, 4096), &outcome);
    EXPECT_EQ(frame(exact, "\n", &outcome).at(0).size(), longest.size());
    EXPECT_EQ(outcome, LineFramer::Outcome::ok);

    LineFramer over(WorkerProcess::kLineLimit);
    EXPECT_TRUE(frame(over, std::string(WorkerProcess::kLineLimit, 'x') + "\n", &outcome).empty());
    EXPECT_EQ(outcome, LineFramer::Outcome::overLimit);
    // An unfinished rest over the limit is refused before its newline comes.
    LineFramer rest(16);
    frame(rest, std::string(17, 'x'), &outcome);
    EXPECT_EQ(outcome, LineFramer::Outcome::overLimit);
}

TEST(WorkerLine, OnlyObjectsAndOnlyLargeResults) {
    EXPECT_EQ(readWorkerLine("{\"type\":\"ack\"}")["type"], JSON("ack"));
    // The first two are valid JSON but not objects, and are refused just like text that does not
    // parse.
    for (const char* bad : {"[1]", "3", "not json", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(readWorkerLine(bad), WorkerProcess::Failure);
    }
    // Both lines carry the same 3 MiB of text and differ in their type, so it is the type that
    // decides whether such a size is accepted.
    const std::string big(3 * 1024 * 1024, 'x');
    EXPECT_NO_THROW(readWorkerLine(R"({"type":"result","text":")" + big + "\"}"));
    EXPECT_THROW(readWorkerLine(R"({"type":"progress","text":")" + big + "\"}"), WorkerProcess::Failure);
}

// Workers played by small shell scripts in a temporary folder.
struct ChildFixture : ::testing::Test {
    TemporaryDirectory folder;
    // Must stay above the loop: members are built in declaration order, and the loop is built from
    // the clock.
    ManualClock clock;
    RunLoop loop{clock};

    // Writes the body as an executable script. The mode 0700 is needed because the file is run
    // directly, not passed to a shell as an argument.
    WorkerCommand script(const std::string& name, const std::string& body) {
        AllowBlocking preparing;
        auto path = folder.path() / name;
        writeFileAtomic(path, "#!/bin/sh\n" + body + "\n");
        setPermissions(path, 0700);
        return WorkerCommand(path);
    }

    template <class T>
    T run(Task<T> task) {
        // An exception thrown by the task comes out of this call, which failureOf relies on.
        return loop.runUntilDone(std::move(task));
    }

    // Catches only WorkerProcess::Failure; another exception leaves the helper and fails the test.
    Kind failureOf(Task<JSON> task) {
        try {
            run(std::move(task));
        } catch (const WorkerProcess::Failure& failure) {
            return failure.kind;
        }
        // Recorded separately because the value returned next is itself a real kind: a test
        // expecting unavailable would otherwise pass without a failure.
        ADD_FAILURE() << "no failure";
        return Kind::unavailable;
    }
};

TEST_F(ChildFixture, ExchangesLinesInOrderAndReportsTheEnd) {
    // Echoes two packets, then writes a line that is not an object, a last line, and an unfinished rest.
    auto worker = WorkerProcess::start(
        script("echo", "read a; echo \"$a\"; read b; echo \"$b\"; echo '[1]'; echo '{\"n\":3}'; printf '{\"rest\"'"), 1,
        clock);
    run(worker->send(JSON::object({{"type", "work"}, {"path", "/a/b"}})));
    run(worker->send(JSON::object({{"n", 2}})));
    EXPECT_EQ(run(worker->receive()), JSON::object({{"type", "work"}, {"path", "/a/b"}}));
    EXPECT_EQ(run(worker->receive()), JSON::object({{"n", 2}}));
    // A bad line costs only itself. The stream stays usable, and the next receive returns the line
    // after it.
    EXPECT_EQ(failureOf(worker->receive()), Kind::invalidPacket);
    EXPECT_EQ(run(worker->receive()), JSON::object({{"n", 3}}));
    // The unfinished rest has no newline, so it is never delivered as a line; the end of the
    // output is reported instead.
    EXPECT_EQ(failureOf(worker->receive()), Kind::closed);
    EXPECT_EQ(run(worker->waitForExit(1)), 0);
    // Writing to a worker that has gone fails as closed.
    EXPECT_THROW(run(worker->send(JSON::object())), WorkerProcess::Failure);
}

TEST_F(ChildFixture, TheWorkerSeesOnlyItsOwnEnvironment) {
    ::setenv("ORVAN_TEST_APP_ONLY", "1", 1);
    // PWD, SHLVL and _ are filtered out because the shell may set them itself. Sorting fixes the
    // order, and tr turns each newline into a space, which is why the expected text ends with one.
    auto command = script("env",
                          "printf '{\"env\":\"%s\"}\\n' \"$(env | grep -v '^PWD=' | grep -v '^SHLVL=' | grep -v '^_=' "
                          "| sort | tr '\\n' ' ')\"");
    EXPECT_EQ(run(WorkerProcess::start(command, 1, clock)->receive())["env"], JSON("PATH=/usr/bin:/bin "));
    command.environment["PATH"] = "/bin";
    command.environment["EXTRA"] = "x";
    EXPECT_EQ(run(WorkerProcess::start(command, 1, clock)->receive())["env"], JSON("EXTRA=x PATH=/bin "));
    ::unsetenv("ORVAN_TEST_APP_ONLY");
}

TEST_F(ChildFixture, WaitsForTheExitOnTheClockAndKills) {
    // With exec, sleep takes the place of the shell, so the kill reaches the sleeping process
    // itself and leaves no child behind.
    auto worker = WorkerProcess::start(script("hang", "exec sleep 600"), 1, clock);
    // Spawned rather than run, so that the test can look at the wait while it is still pending and
    // then move the clock.
    TaskHandle<std::optional<std::int32_t>> wait = spawn(loop, worker->waitForExit(1));
    loop.runUntilIdle();
    EXPECT_FALSE(wait.isDone());
    loop.advance(std::chrono::seconds(1));
    ASSERT_TRUE(wait.isDone());
    // No value means the time ran out with the worker still running, which differs from an exit
    // status of 0.
    EXPECT_EQ(wait.wait(), std::nullopt);

    worker->kill();
    // Death by a signal is reported as the plain signal number, 9 for SIGKILL, not as the shell's
    // 128 + 9.
    EXPECT_EQ(run(worker->waitForExit(60)), SIGKILL);
    // Once ended, the status comes at once, and a second kill sends nothing.
    EXPECT_EQ(run(worker->waitForExit(0)), SIGKILL);
    worker->kill();
}

TEST_F(ChildFixture, AWorkerThatCannotStartIsUnavailable) {
    try {
        // The failure is thrown by start itself, before there is any task to run.
        WorkerProcess::start(WorkerCommand(folder.path() / "missing"), 1, clock);
        FAIL() << "started";
    } catch (const WorkerProcess::Failure& failure) {
        EXPECT_EQ(failure.kind, Kind::unavailable);
    }
}

TEST_F(ChildFixture, AResultLineMayBeLargeOnlyUnderProtocolTwo) {
    // A 3 MiB result line, then a 3 MiB progress line.
    const std::string body =
        "head -c 3145728 /dev/zero | tr '\\0' x > big; "
        "printf '{\"type\":\"result\",\"t\":\"'; cat big; printf '\"}\\n'; "
        "printf '{\"type\":\"progress\",\"t\":\"'; cat big; printf '\"}\\n'";
    auto two = WorkerProcess::start(script("big2", "cd \"$(dirname \"$0\")\"; " + body), 2, clock);
    EXPECT_EQ(run(two->receive())["t"].stringRef()->size(), 3145728u);
    EXPECT_EQ(failureOf(two->receive()), Kind::invalidPacket);
    auto one = WorkerProcess::start(script("big1", "cd \"$(dirname \"$0\")\"; " + body), 1, clock);
    EXPECT_EQ(failureOf(one->receive()), Kind::invalidPacket);
}

TEST_F(ChildFixture, ProbeFindsProtocolTwoOnlyInAPlainReply) {
    struct Case {
        const char* name;
        std::string body;
        int protocol;
    };
    // A 2 counts in any position and also as 2.0, but not as a string. The reply in "long" is that
    // of "both" padded with 1010 spaces, so only its length turns it down. In "failed" and "hangs"
    // the reply is good, but the process does not end well.
    const Case cases[] = {
        {"both", "echo '{\"protocols\": [1, 2]}'", 2},
        {"others", "echo '{\"protocols\": [3, 2.0]}'", 2},
        {"one", "echo '{\"protocols\": [1]}'", 1},
        {"text", "echo '{\"protocols\": [\"2\"]}'", 1},
        {"failed", "echo '{\"protocols\": [1, 2]}'; exit 1", 1},
        {"long", "printf '{\"protocols\": [1, 2]}'; head -c 1010 /dev/zero | tr '\\0' ' '; echo", 1},
        {"hangs", "echo '{\"protocols\": [1, 2]}'; exec sleep 600", 1},
        {"array", "echo '[2]'", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(WorkerProcess::probe(script(c.name, c.body), {.terminateAfter = 0.3, .waitForExit = 2})),
                  c.protocol);
    }
    // Unlike start, a probe of a missing program does not throw; it falls back to protocol 1.
    EXPECT_EQ(run(WorkerProcess::probe(WorkerCommand(folder.path() / "missing"))), 1);
}

TEST_F(ChildFixture, TheBuiltWorkerSpeaksProtocolTwo) {
    auto command = WorkerCommand::development(ORVAN_WORKER_PATH);
    ASSERT_TRUE(command);
    EXPECT_EQ(run(WorkerProcess::probe(*command)), 2);
}

TEST(WorkerCommandTests, FindsOnlyAnExecutableWorker) {
    TemporaryDirectory resources;
    EXPECT_EQ(WorkerCommand::bundled(resources.path()), std::nullopt);
    auto path = resources.path() / "worker" / "orvan-worker" / "orvan-worker";
    std::filesystem::create_directories(path.parent_path());
    // The file now exists but has no execute permission, which is not enough to be found.
    writeFileAtomic(path, std::string("#!/bin/sh\n"));
    EXPECT_EQ(WorkerCommand::bundled(resources.path()), std::nullopt);
    setPermissions(path, 0700);
    auto command = WorkerCommand::bundled(resources.path());
    ASSERT_TRUE(command);
    EXPECT_EQ(command->executable, path);
    EXPECT_TRUE(command->arguments.empty());
    EXPECT_EQ(command->environment, (std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}));
    // A folder normally carries execute bits too, so this shows that the bits alone do not make a
    // worker.
    EXPECT_EQ(WorkerCommand::development(resources.path()), std::nullopt);
}

}  // namespace
}  // namespace orvan

/*
 * Tests the launch at two levels. The sequence tests run AppDelegate on a manual clock with fake
 * services that record each call by name, so order and delays are checked to the millisecond
 * without waiting. The process tests start the real executable through AppProcess, read its log
 * from a pipe on stderr and use known log lines as signs of how far it has come. Each of them
 * points the program at temporary folders, so its lock and socket stay apart from those of a copy
 * the user is running.
 */
#include "app/launch/BuildTime.h"
#include "app/launch/Launch.h"
#include "app/launch/ServiceGaps.h"
#include "tests/support/app/FakeLaunchServices.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/Files.h"
#include "base/Time.h"
#include "base/async/Clock.h"
#include "os/bundle/Bundle.h"
#include "os/log/LogCapture.h"
#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

TEST(LaunchTest, BuildLineCarriesStampEnvironmentAndPath) {
    ScopedLogCapture capture;
    const BuildStamp stamp("1.2", "77", "abc123", parseRFC3339("2026-01-02T03:04:05Z"));
    logBuildLine(stamp, OrvanEnvironment::production, "/opt/orvan", "en_US");
    // An empty dictionary gives a stamp with no version, build number or time, which prints as "?
    // (?)" and "dev"; the bundle with no entries reads as staging.
    logBuildLine(BuildStamp(InfoDictionary{}), OrvanEnvironment::fromBundle(Bundle({}, "/b", "/b/r")), "/b", "en_US");
    const auto records = capture->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].category, "app");
    const std::string head = "Orvan 1.2 (77) \u00B7 abc123 \u00B7 built ";
    // rfind with position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(records[0].message.rfind(head, 0), 0u) << records[0].message;
    // The expected time comes from formatBuildTime itself, so this test checks how the line is put
    // together and leaves the locale's wording to the build time tests.
    EXPECT_EQ(
        records[0].message.substr(head.size()),
        formatBuildTime(parseRFC3339("2026-01-02T03:04:05Z"), "UTC", "en_US") + " UTC, production, from /opt/orvan");
    EXPECT_EQ(records[1].message, "Orvan ? (?) \u00B7 dev UTC, staging, from /b");
}

using Calls = std::vector<std::string>;

// Member order matters: the loop needs the clock and the delegate needs the loop and the fake.
// Destruction runs backwards, so the delegate cancels its timers while the loop still exists.
struct LaunchFixture {
    ManualClock clock;
    RunLoop loop{clock};
    FakeLaunchServices fake;
    AppDelegate delegate{loop, fake.services()};
};

TEST(LaunchSequenceTest, StepsRunInOrderAndTheDelayedOnesOnTheirTimers) {
    LaunchFixture f;
    ScopedLogCapture capture;
    f.delegate.launch();
    // The manual clock does not move here, so the delayed steps stay queued and are missing from
    // the list below.
    f.loop.runUntilIdle();
    EXPECT_EQ(f.fake.take(),
              (Calls{"markdown.palette", "canvas.hooks", "frontApp.start", "monitors.start", "state.appearance",
                     "shortcut.toggleCommandBar", "shortcut.launcherFallback", "shortcut.clipboardHistory",
                     "shortcut.captureArea", "shortcut.captureAreaMarkup", "tools.triggers", "launcherKey.check",
                     "tools.snippets", "tools.switcher", "sleepWake.observe", "tools.backgroundCapture",
                     "updater.start", "windows.restore"}));
    ASSERT_FALSE(capture->records().empty());
    EXPECT_EQ(capture->records().front().message.rfind("Orvan ", 0), 0u);

    // The hidden launcher window waits until the restored windows have been built and drawn.
    f.loop.advance(std::chrono::milliseconds(999));
    // Each delay is tested from both sides: nothing at 999 ms, the step at 1000. The clock then
    // goes on from there, so 499 + 1 reaches 1500, another 500 reaches 2000 and 999 + 1 reaches
    // 3000.
    EXPECT_TRUE(f.fake.take().empty());
    f.loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.fake.take(), Calls{"panel.make"});
    f.loop.advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(f.fake.take().empty());
    f.loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.fake.take(), Calls{"identityMove.followUp"});
    f.loop.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(f.fake.take(), Calls{"launcherKey.prompt"});
    f.loop.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(f.fake.take().empty());
    f.loop.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.fake.take(), (Calls{"panel.warm", "tools.warmCharacters", "tools.warmSwitcher"}));

    // Launching again does nothing; the handlers registered reach the panel, the tools and the monitors.
    f.delegate.launch();
    // Ten seconds is well past the longest delay, so timers queued by a second launch would show
    // up here.
    f.loop.advance(std::chrono::seconds(10));
    EXPECT_TRUE(f.fake.take().empty());
    for (const char* name :
         {"toggleCommandBar", "launcherFallback", "clipboardHistory", "captureArea", "captureAreaMarkup"})
        f.fake.keyDown.at(name)();
    f.fake.sleepHandler();
    f.fake.wakeHandler();
    EXPECT_EQ(f.fake.take(), (Calls{"panel.toggle", "panel.toggle", "panel.historyKey", "tools.captureArea",
                                    "tools.captureAreaMarkup", "onSleep", "onWake"}));
}

TEST(LaunchSequenceTest, TheLaterStepsDoNotOutliveTheSequence) {
    ManualClock clock;
    RunLoop loop{clock};
    FakeLaunchServices fake;
    {
        // The inner scope destroys the delegate while its timers are pending; the loop and the
        // fake live on, so a timer that was not cancelled would still fire and be recorded.
        AppDelegate delegate{loop, fake.services()};
        delegate.launch();
        loop.runUntilIdle();
        // Empties the record of the immediate steps, so that whatever is found later can only come
        // from a timer.
        fake.take();
    }
    loop.advance(std::chrono::seconds(10));
    EXPECT_TRUE(fake.take().empty());
}

TEST(LaunchSequenceTest, ClipboardHistoryLoadsOnceAndOnlyWhenOn) {
    // The three values are whether the history is on, whether its load had started before the
    // launch, and whether the launch is expected to start it.
    for (const auto& [on, started, loads] :
         {std::tuple{false, false, false}, std::tuple{true, false, true}, std::tuple{true, true, false}}) {
        LaunchFixture f;
        f.fake.historyEnabled = on;
        f.fake.historyLoadStarted = started;
        f.delegate.launch();
        const Calls calls = f.fake.take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "history.load"), loads ? 1 : 0) << on << started;
        // Started ends up equal to on in all three rows: it stays false when off, is set by the
        // load in the second row and was true already in the third.
        EXPECT_EQ(f.fake.historyLoadStarted, on);
    }
}

TEST(LaunchSequenceTest, BecomingActiveForcesAnAccountRefreshAndReopeningShowsAWindowOnlyWhenNoneIsVisible) {
    LaunchFixture f;
    f.delegate.didBecomeActive();
    f.delegate.didBecomeActive();
    // The refreshes are only posted, so the loop has to run before the fake sees them.
    f.loop.runUntilIdle();
    EXPECT_EQ(f.fake.take(), (Calls{"state.refresh(force)", "state.refresh(force)"}));
    f.delegate.reopen(true);
    EXPECT_TRUE(f.fake.take().empty());
    f.delegate.reopen(false);
    EXPECT_EQ(f.fake.take(), Calls{"windows.bringForward"});
}

TEST(ServiceGapsTest, EachMissingServiceIsNamedOnce) {
    ScopedLogCapture capture;
    ServiceGaps gaps;
    gaps.name("library");
    gaps.name("recording action results");
    gaps.name("library");
    // Names are kept in the order they were first given; the repeated "library" adds neither a
    // name nor a log record.
    EXPECT_EQ(gaps.named(), (std::vector<std::string>{"library", "recording action results"}));
    ASSERT_EQ(capture->records().size(), 2u);
    EXPECT_EQ(capture->records()[0].message, "library: asked for before its module was made or after it went");
    EXPECT_EQ(capture->records()[1].message, "recording action results: asked for before its module was made or after it went");
}

// A run of the real executable with its stderr on a pipe, in a runtime folder of the test's own.
class AppProcess {
public:
    // The child gets the pipe's write end as its stderr and then becomes the executable; the
    // parent keeps the read end.
    AppProcess(const std::filesystem::path& runtime, std::vector<std::string> args = {}) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // Once stderr is a copy of the write end, both original descriptors are closed, which
            // leaves stderr as the child's one hold on the pipe.
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            // Set after the fork, so the test process keeps its own environment.
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // execv wants mutable pointers and a null at the end. The pointers lead into args,
            // which must stay unchanged until the call.
            std::vector<char*> argv{const_cast<char*>(ORVAN_EXECUTABLE)};
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(ORVAN_EXECUTABLE, argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
        // Without this close the parent would hold a write end itself, and reading would never
        // reach the end of the output after the child exits.
        close(fds[1]);
        fd_ = fds[0];
    }
    ~AppProcess() {
        // Covers a test that stopped early on a failed assertion. A process already waited for is
        // skipped, since the system may have given its id to another one.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // Reads what is left of the output, until it is closed or nothing comes for `quiet` milliseconds.
    void drain(int quiet = 2'000) {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // Zero means the time ran out and a negative value an error; both end the reading.
            if (poll(&p, 1, quiet) <= 0) return;
            char buffer[512];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Reads the output until it holds `text` (true) or the process closes it or 30 s pass (false).
    bool waitFor(const std::string& text) {
        // Output is kept between calls, so text that arrived earlier is found without reading, and
        // text split over two reads is still matched.
        while (output_.find(text) == std::string::npos) {
            pollfd p{fd_, POLLIN, 0};
            // The 30 s start again with each poll, so they limit the silence between two pieces of
            // output.
            if (poll(&p, 1, 30'000) <= 0) return false;
            char buffer[512];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    int terminate() {
        kill(pid_, SIGTERM);
        return wait();
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        // A death by signal becomes 128 plus its number, as in a shell: SIGKILL gives 137. It
        // can't be mistaken for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_t pid() const { return pid_; }
    // For a test that collected the process with its own waitpid, so that the destructor does not
    // signal it.
    void markExited() { exited_ = true; }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string output_;
};

TEST(LaunchTest, ExecutableLogsBuildLineAndQuitsOnSignal) {
    TemporaryDirectory runtime;
    AppProcess app(runtime.path());
    ASSERT_TRUE(app.waitFor(", from /")) << app.output();
    EXPECT_NE(app.output().find("Orvan "), std::string::npos) << app.output();
    EXPECT_NE(app.output().find(" UTC, "), std::string::npos) << app.output();
    EXPECT_NE(app.output().find(", from /"), std::string::npos) << app.output();
    // Waiting for this line puts the signal after the start; the next test sends it earlier.
    ASSERT_TRUE(app.waitFor("listening for links")) << app.output();
    const int status = app.terminate();
    app.drain();
    EXPECT_EQ(status, 0) << app.output();
}

// A signal that comes while the launch still runs (the build line is its first step) waits for the event loop
// and ends the app as cleanly as one that comes later, with the work the launch sent off the main loop.
TEST(LaunchTest, ASignalDuringTheStartEndsTheAppCleanly) {
    // The signal lands at a slightly different point of the start each time, so a few runs cover
    // more of it.
    for (int run = 0; run < 3; ++run) {
        TemporaryDirectory runtime;
        AppProcess app(runtime.path());
        ASSERT_TRUE(app.waitFor("Orvan ")) << app.output();
        const int status = app.terminate();
        // The quit message is written after the last waitFor, so it has to be read in before the
        // search below.
        app.drain();
        EXPECT_EQ(status, 0) << app.output();
        EXPECT_NE(app.output().find("quitting on signal 15"), std::string::npos) << app.output();
    }
}

TEST(LaunchTest, ALaterCopyHandsItsLinkToTheRunningOneAndExits) {
    TemporaryDirectory runtime;
    AppProcess first(runtime.path());
    ASSERT_TRUE(first.waitFor("listening for links")) << first.output();
    // The second copy gets two links at once, one for the router and one for the web sign-in.
    AppProcess second(runtime.path(), {"orvan://settings/general", "orvan://auth/callback?code=secret-code"});
    // It ends by itself with 0, without a signal, once the running copy has its links.
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(first.waitFor("app link to settings")) << first.output();
    // The sign-in callback reaches the web sign-in (no sign-in is waiting in this build), not the router.
    ASSERT_TRUE(first.waitFor("web sign-in: a sign-in link arrived with no sign-in waiting")) << first.output();
    EXPECT_EQ(first.terminate(), 0);
    // "handed" belongs to the copy that gives its links away, so the first copy must not log it.
    EXPECT_EQ(first.output().find("handed"), std::string::npos);
    EXPECT_EQ(first.output().find("app link to auth"), std::string::npos);
    // The code in the callback link is a credential, so it must not turn up in the log.
    EXPECT_EQ(first.output().find("secret-code"), std::string::npos);
}

TEST(LaunchTest, ARuntimeFolderThatIsALinkStopsTheStartWithAReportNotAnAbort) {
    TemporaryDirectory runtime;
    std::filesystem::create_directory(runtime.path() / "elsewhere");
    // Set explicitly so that the umask plays no part and the comparison at the end has a known
    // starting value.
    std::filesystem::permissions(runtime.path() / "elsewhere", std::filesystem::perms(0755));
    std::filesystem::create_directory_symlink(runtime.path() / "elsewhere", runtime.path() / "orvan");
    AppProcess app(runtime.path());
    EXPECT_TRUE(app.waitFor("cannot start: no private runtime folder")) << app.output();
    EXPECT_EQ(app.wait(), 1);
    // Unchanged permissions and no lock file show that the start did not work through the link.
    EXPECT_EQ(std::filesystem::status(runtime.path() / "elsewhere").permissions(), std::filesystem::perms(0755));
    EXPECT_FALSE(std::filesystem::exists(runtime.path() / "elsewhere" / "orvan.lock"));
}

// Without a runtime folder (an empty one counts as none) the shared temporary folder is used, unless someone
// planted a link or a folder of their own there: then a folder in the cache folder serves both copies.
TEST(LaunchTest, APlantedTemporaryFolderIsPassedOverAndLaterCopiesStillHandOver) {
    TemporaryDirectory root;
    std::filesystem::create_directories(root.path() / "shared");
    std::filesystem::create_directory(root.path() / "elsewhere");
    std::filesystem::permissions(root.path() / "elsewhere", std::filesystem::perms(0755));
    // The link takes the name the program would use in the shared folder, which carries the user's
    // id.
    std::filesystem::create_directory_symlink(root.path() / "elsewhere",
                                              root.path() / "shared" / ("orvan-" + std::to_string(getuid())));
    // Set in the test process, so both copies inherit the two variables through the fork.
    testing::ScopedEnv tmp("TMPDIR", (root.path() / "shared").c_str());
    testing::ScopedEnv cache("XDG_CACHE_HOME", (root.path() / "cache").c_str());

    AppProcess first("");
    ASSERT_TRUE(first.waitFor("listening for links")) << first.output();
    // The socket in the cache folder shows which folder was chosen; the second copy has to reach
    // the same choice to find the first.
    EXPECT_TRUE(std::filesystem::exists(root.path() / "cache" / "orvan" / "tmp" / "orvan.socket"));
    AppProcess second("", {"orvan://settings/general"});
    EXPECT_EQ(second.wait(), 0);
    ASSERT_TRUE(first.waitFor("app link to settings")) << first.output();
    EXPECT_EQ(first.terminate(), 0);
    EXPECT_EQ(std::filesystem::status(root.path() / "elsewhere").permissions(), std::filesystem::perms(0755));
    // Nothing was created through the planted link.
    EXPECT_TRUE(std::filesystem::is_empty(root.path() / "elsewhere"));
}

TEST(LaunchTest, TwoCopiesStartedTogetherLeaveExactlyOneRunning) {
    TemporaryDirectory runtime;
    AppProcess a(runtime.path());
    AppProcess b(runtime.path());
    int status = 0;
    // Either copy may win, so this waits for whichever child ends first and sorts out the roles
    // afterwards.
    const pid_t ended = waitpid(-1, &status, 0);
    ASSERT_TRUE(ended == a.pid() || ended == b.pid());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    AppProcess& gone = ended == a.pid() ? a : b;
    AppProcess& running = ended == a.pid() ? b : a;
    // The waitpid above already collected this process, and its wrapper has to be told.
    gone.markExited();
    // What the ended copy wrote stays in the pipe until it is read. It was started without links,
    // hence the 0.
    ASSERT_TRUE(gone.waitFor("handed 0 link(s) to the running copy")) << gone.output();
    ASSERT_TRUE(running.waitFor("listening for links")) << running.output();
    // With WNOHANG a result of 0 means the child exists and has not ended, so the other copy is
    // still running.
    EXPECT_EQ(waitpid(running.pid(), nullptr, WNOHANG), 0);
    EXPECT_EQ(running.terminate(), 0) << running.output();
}

}  // namespace
}  // namespace orvan

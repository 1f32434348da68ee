#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <atomic>
#include <thread>

#include "base/async/RunLoop.h"
#include "os/workspace/Workspace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunTask.h"
#include "tests/support/ScopedEnv.h"

namespace orvan {
namespace {

template <class F>
std::string failureOf(F&& run) {
    try {
        run();
    } catch (const WorkspaceError& error) {
        return error.description();
    }
    return "";
}

TEST(DesktopWorkspaceTests, StartsAProgramWithoutAShellAndReportsOnesThatCannotStart) {
    auto workspace = makeDesktopWorkspace();
    // "true" exists on every system; a shell would run the second word as a command, exec passes it along.
    EXPECT_NO_THROW(testing::runTask(workspace->launch({"true", "; exit 3"}, std::nullopt)));
    EXPECT_NE(failureOf([&] { testing::runTask(workspace->launch({"orvan-no-such-program-x"}, std::nullopt)); }), "");
    EXPECT_EQ(failureOf([&] { testing::runTask(workspace->launch({}, std::nullopt)); }), "Nothing to start");
    EXPECT_NE(failureOf([&] { testing::runTask(workspace->launch({"true"}, "/no/such/folder/x")); }), "");
}

// A program started from the launcher writes into its own /dev/null, not into the app's output (its log).
TEST(DesktopWorkspaceTests, AStartedProgramsOutputStaysOutOfTheAppsOwn) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvan-workspace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path ours = folder / "ours.txt";
    const std::filesystem::path marker = folder / "done";
    auto workspace = makeDesktopWorkspace();
    const int file = ::open(ours.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    const int out = ::dup(STDOUT_FILENO);
    const int err = ::dup(STDERR_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, STDERR_FILENO);
    testing::runTask(workspace->launch({"sh", "-c", "echo child-out; echo child-err >&2; : > done"}, folder));
    // The program is detached: its end is seen by the file it leaves.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    ::close(file);
    ASSERT_TRUE(std::filesystem::exists(marker));
    std::stringstream written;
    written << std::ifstream(ours).rdbuf();
    EXPECT_EQ(written.str().find("child-"), std::string::npos) << written.str();
    std::filesystem::remove_all(folder);
}

TEST(DesktopWorkspaceTests, RefusesRelativePaths) {
    auto workspace = makeDesktopWorkspace();
    EXPECT_EQ(failureOf([&] { testing::runTask(workspace->open("relative/file.txt")); }), "Not an absolute path");
}

// An application on a private session bus that owns its name and answers Activate, recording each call's
// object, interface, member and signature.
TEST(DesktopWorkspaceTests, ActivatesAnApplicationOnTheSessionBusAndReportsANameNoOneProvides) {
    if (!testing::ChildProcess::onPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    testing::ChildProcess daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto address = daemon.readLine();
    ASSERT_TRUE(address.has_value()) << "no private message bus";
    testing::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address->c_str());
    DBusConnection* app = dbus_connection_open_private(address->c_str(), nullptr);
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(dbus_bus_register(app, nullptr));
    ASSERT_EQ(dbus_bus_request_name(app, "org.example.Text-Editor", 0, nullptr), DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
    std::vector<std::string> calls;
    std::atomic<bool> stop = false;
    std::thread serve([&] {
        while (!stop && dbus_connection_read_write(app, 50)) {
            while (DBusMessage* message = dbus_connection_pop_message(app)) {
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                    calls.push_back(std::string(dbus_message_get_path(message)) + " " +
                                    dbus_message_get_interface(message) + "." + dbus_message_get_member(message) + "(" +
                                    dbus_message_get_signature(message) + ")");
                    DBusMessage* reply = dbus_message_new_method_return(message);
                    dbus_connection_send(app, reply, nullptr);
                    dbus_message_unref(reply);
                }
                dbus_message_unref(message);
            }
        }
    });
    auto workspace = makeDesktopWorkspace();
    EXPECT_NO_THROW(testing::runTask(workspace->activate("org.example.Text-Editor")));
    EXPECT_NE(failureOf([&] { testing::runTask(workspace->activate("org.example.Missing")); }), "");
    EXPECT_EQ(failureOf([&] { testing::runTask(workspace->activate(":1.5")); }), "Not an application\u2019s bus name");
    stop = true;
    serve.join();
    dbus_connection_close(app);
    dbus_connection_unref(app);
    EXPECT_EQ(calls, std::vector<std::string>{"/org/example/Text_Editor org.freedesktop.Application.Activate(a{sv})"});
    testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "autolaunch:");
    testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "/no/such/runtime");
    EXPECT_EQ(failureOf([&] { testing::runTask(workspace->activate("org.example.Text-Editor")); }),
              "No session bus is running");
}

TEST(SimulatedWorkspaceTests, RecordsRequestsAndAnswersAfterItsDelay) {
    ManualClock clock;
    RunLoop loop(clock);
    SimulatedWorkspace workspace(clock, seconds(1));
    workspace.failOpening("/gone", "It moved");
    bool done = false;
    std::string failure;
    auto open = [&](std::filesystem::path path) -> Task<void> {
        try {
            co_await workspace.open(path);
        } catch (const WorkspaceError& error) {
            failure = error.description();
        }
        done = true;
    };
    auto handle = spawn(loop, open("/gone"));
    loop.runUntilIdle();
    EXPECT_FALSE(done);
    loop.advance(seconds(1));
    EXPECT_TRUE(done);
    EXPECT_EQ(failure, "It moved");
    EXPECT_EQ(workspace.opened(), std::vector<std::filesystem::path>{"/gone"});
}

}  // namespace
}  // namespace orvan

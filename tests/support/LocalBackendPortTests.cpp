// scripts/local-backend-port, which scripts/run asks before it starts the app against the local backend's port:
// only the user's own fixture may hold it; any other listener is refused and named.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "orvan/BuildInfo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempTree.h"

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCheck = fs::path(ORVAN_SOURCE_DIR) / "scripts" / "local-backend-port";

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error
};

// Runs the check on `port`, after `prefix` (a command that runs it as another user).
Outcome check(int port, const std::string& prefix = {}, const fs::path& script = kCheck) {
    const std::string command = prefix + " '" + script.string() + "' " + std::to_string(port) + " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) outcome.output += buffer;
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A socket listening on 127.0.0.1:port (0: a port the system picks); -1 when it cannot bind.
int listenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int portOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A port nothing listens on now.
int freePort() {
    const int fd = listenOn(0);
    const int port = portOf(fd);
    ::close(fd);
    return port;
}

fs::path ownProgram() { return fs::read_symlink("/proc/self/exe"); }

TEST(LocalBackendPortCheck, OnlyTheUsersOwnFixtureMayHoldThePort) {
    const int port = freePort();
    EXPECT_EQ(check(port).output, "free\n");

    // The user's own fixture, started as scripts/run starts it: used as it is.
    const fs::path fixture = ownProgram().parent_path() / "orvan-local-backend";
    ASSERT_TRUE(fs::exists(fixture)) << fixture;
    {
        TempTree run;
        ChildProcess served({fixture.string(), "--port", std::to_string(port), "--key-file", (run / "key").string()});
        ASSERT_TRUE(served.readLine().value_or("").starts_with("orvan-local-backend: serving"));
        const Outcome used = check(port);
        EXPECT_EQ(used.status, 0);
        ASSERT_TRUE(used.output.starts_with("fixture ")) << used.output;
        const std::string pid = used.output.substr(8, used.output.size() - 9);
        EXPECT_EQ(fs::read_symlink("/proc/" + pid + "/exe"), fixture);
    }

    // Another program of the user's: refused, with its process and program, and how to stop it.
    const int held = listenOn(port);
    ASSERT_GE(held, 0);
    const Outcome refused = check(port);
    ::close(held);
    EXPECT_EQ(refused.status, 1);
    const std::string pid = std::to_string(::getpid());
    EXPECT_NE(refused.output.find("process " + pid + ": " + ownProgram().string()), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("kill " + pid), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("fixture"), std::string::npos);
}

TEST(LocalBackendPortCheck, AnotherUsersListenerIsRefusedAndNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "listening as another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const int port = freePort();

    // A process of user nobody listens on the port (its process is visible to root).
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
        if (listenOn(port) < 0) ::_exit(1);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    std::optional<Outcome> refused;
    if (listening) refused = check(port);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 1);
    EXPECT_NE(refused->output.find("nobody (uid " + std::to_string(uid) + "), process " + std::to_string(other) + ": " +
                                   ownProgram().string()),
              std::string::npos)
        << refused->output;
    EXPECT_NE(refused->output.find("Ask its user or an administrator"), std::string::npos) << refused->output;

    // Seen by nobody, root's listener (this test) is named by its user alone.
    if (!ChildProcess::onPath("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    TempTree tree;
    const fs::path copy = tree / "local-backend-port";  // where nobody may read it
    fs::copy_file(kCheck, copy);
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const int held = listenOn(port);
    ASSERT_GE(held, 0);
    const Outcome unseen = check(
        port, "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups", copy);
    ::close(held);
    EXPECT_EQ(unseen.status, 1);
    EXPECT_NE(unseen.output.find("root (uid 0); its process is not visible to you"), std::string::npos)
        << unseen.output;
}

// Started as scripts/run starts it, the fixture keeps its run's key in a file only this user may read. Another user
// of the computer, who cannot read it, reaches the port all the same: the sign-in page signs them in as nobody,
// and the routes for runs by hand neither seed nor end anything for them.
TEST(LocalBackendPortCheck, AnotherUserHoldingNoKeyIsNeitherSignedInNorServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    if (!ChildProcess::onPath("setpriv") || !ChildProcess::onPath("curl")) GTEST_SKIP() << "setpriv or curl missing";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const int port = freePort();
    TempTree run;
    // A folder any user may look into (a runtime folder is the user's own; the file's mode is what counts here).
    fs::permissions(run.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path keyFile = run / "orvan-local-backend.key";
    ChildProcess served({(ownProgram().parent_path() / "orvan-local-backend").string(), "--port", std::to_string(port),
                         "--key-file", keyFile.string()});
    ASSERT_TRUE(served.readLine().value_or("").starts_with("orvan-local-backend: serving"));
    EXPECT_EQ(fs::status(keyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(keyFile);
    const std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(key.size(), 64u);

    // What the other user tries: read the key, sign in through a hand-off of their own, seed a chat, end the
    // person's sessions. Each answer's status, one a line.
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    const std::string a43(43, 'a');
    const fs::path attempt = run.write(
        "attempt", "cat '" + keyFile.string() +
                       "' >/dev/null 2>&1 && echo read the key\n"
                       "page=$(curl -s -X POST -H 'Content-Type: application/json' -d '{\"challenge\":\"" +
                       a43 + "\",\"state\":\"" + a43 +
                       "\",\"redirect\":\"orvan://auth/callback\",\"device\":{\"platform\":\"macos\"}}' " + origin +
                       "/api/v1/auth/device/start | sed -n 's/.*\"authorization_url\": *\"\\([^\"]*\\)\".*/\\1/p')\n"
                       "echo page $(curl -s -o /dev/null -w '%{http_code}' \"$page\")\n"
                       "for route in chat sessions/end library/deleted; do\n"
                       "  echo $route $(curl -s -o /dev/null -w '%{http_code}' -X POST -d '' " +
                       origin +
                       "/local/$route)\n"
                       "done\n");
    fs::permissions(attempt, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string asNobody = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                                 " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups sh";
    const Outcome other = check(port, asNobody, attempt);
    EXPECT_EQ(other.output, "page 403\nchat 403\nsessions/end 403\nlibrary/deleted 403\n");

    // The holder of the key, the same requests: signed in, and served.
    const fs::path keyed = run.write("keyed", "key=$(cat '" + keyFile.string() +
                                                  "')\n"
                                                  "echo chat $(curl -s -o /dev/null -w '%{http_code}' -X POST -d '' '" +
                                                  origin + "/local/chat?key='$key)\n");
    EXPECT_EQ(check(port, "sh", keyed).output, "chat 201\n");
}

}  // namespace
}  // namespace orvan::testing

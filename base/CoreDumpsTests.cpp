// Refusing core dumps, tried in a child process each time: the test program itself keeps its cores.
#include "base/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orvan {
namespace {

// What a child that ran `act` reports: bit 0 set when it may still dump a core (RLIMIT_CORE above 0, soft or
// hard), bit 1 set when it is still dumpable, bit 2 set when `act` returned false.
int inChild(bool (*act)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool taken = act();
        rlimit limit{};
        ::getrlimit(RLIMIT_CORE, &limit);
        const int dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        ::_exit((limit.rlim_cur != 0 || limit.rlim_max != 0 ? 1 : 0) | (dumpable != 0 ? 2 : 0) | (taken ? 0 : 4));
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
}

TEST(CoreDumpsTest, EachRefusalTakesAwayWhatItSays) {
    // The test program may start with cores off; raise the soft limit to the hard one first where that is 0.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &limit), 0);
    if (limit.rlim_cur == 0 && limit.rlim_max != 0) {
        limit.rlim_cur = limit.rlim_max;
        ASSERT_EQ(::setrlimit(RLIMIT_CORE, &limit), 0);
    }
    const int before = inChild([] { return true; });
    EXPECT_EQ(before & 2, 2) << "a process starts dumpable";

    EXPECT_EQ(inChild([] { return CoreDumps::refuse(CoreDumps::Refusal::coreLimit); }), 2)
        << "no core, still readable to the portals";
    EXPECT_EQ(inChild([] { return CoreDumps::refuse(CoreDumps::Refusal::notDumpable); }), 0);

    // This test program is a debug build: it keeps its cores, and a release build's start refuses them.
    const int release = inChild([] { return CoreDumps::refuseInRelease(CoreDumps::Refusal::notDumpable); });
    EXPECT_EQ(release, CoreDumps::refusedInThisBuild() ? 0 : before);
}

}  // namespace
}  // namespace orvan

/*
 * Checks the choice between recovery and listing with a table of earlier openings, and the
 * difference between covers, which normalises roots, and equality, which does not.
 */
#include <gtest/gtest.h>

#include "recordings/capture/StoreOpening.h"

namespace orvan {
namespace {

using StoreOpening::Offline;
using StoreOpening::Read;

TEST(StoreOpeningTest, RecoversOnceWhileIdleAndAfterAFailedOrUnfinishedAttempt) {
    const Identity ada{"ada", "w1"};
    // The directory need not exist: roots are compared by their text and the file system is not
    // consulted.
    const std::filesystem::path root = "/data/stores";
    struct Case {
        const char* name;
        bool idle;
        std::optional<Offline> offline;
        Read expected;
    };
    // Every case asks for the same identity and root, so only the idle flag and the earlier
    // opening decide the result.
    const Case cases[] = {
        {"busy with no earlier opening", false, std::nullopt, Read::list},
        {"busy after a failed opening", false, Offline{ada, root, false}, Read::list},
        {"first opening", true, std::nullopt, Read::recover},
        {"succeeded before", true, Offline{ada, root, true}, Read::list},
        {"succeeded before under a root with a dot segment", true, Offline{ada, "/data/./stores", true}, Read::list},
        {"succeeded before under a root with a dot-dot segment", true, Offline{ada, "/data/x/../stores", true},
         Read::list},
        {"another workspace of the same user", true, Offline{{"ada", "w2"}, root, true}, Read::recover},
        {"another user", true, Offline{{"bob", "w1"}, root, true}, Read::recover},
        {"another root", true, Offline{ada, "/data/other", true}, Read::recover},
        {"still running", true, Offline{ada, root, std::nullopt}, Read::recover},
        {"failed", true, Offline{ada, root, false}, Read::recover},
    };
    for (const Case& c : cases) EXPECT_EQ(StoreOpening::read(c.idle, ada, root, c.offline), c.expected) << c.name;
}

TEST(StoreOpeningTest, OpeningsCompareTheirRootsAsGiven) {
    const Identity ada{"ada", "w1"};
    EXPECT_EQ((Offline{ada, "/a/b", true}), (Offline{ada, "/a/b", true}));
    EXPECT_NE((Offline{ada, "/a/./b", true}), (Offline{ada, "/a/b", true}));
    EXPECT_TRUE((Offline{ada, "/a/./b", true}).covers(ada, "/a/b"));
    // Unfinished and failed both lead to recovery when idle, yet they stay distinct states under
    // equality.
    EXPECT_NE((Offline{ada, "/a/b", std::nullopt}), (Offline{ada, "/a/b", false}));
}

}  // namespace
}  // namespace orvan

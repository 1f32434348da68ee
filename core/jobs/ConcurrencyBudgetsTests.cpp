/*
 * Checks the budget ledger by claiming, releasing, failing and dropping places for jobs with short
 * names, and checks the limits and keys it is built on. The fixture turns names into stable ids
 * and records how each waiting claim was resumed. Continuations are expected to run inside the
 * ledger call that triggers them, so the tests read `resumed` right after release(), fail() or
 * drop().
 */
#include "core/jobs/ConcurrencyBudgets.h"

#include <map>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "base/Error.h"

namespace orvan {
namespace {

// A ledger with recorded resumptions: "ok" for a normal one, else the error's what().
class LedgerFixture : public ::testing::Test {
protected:
    BudgetLedger ledger{BudgetLimits::mac(8)};
    std::map<std::string, std::vector<std::string>> resumed;  // job name -> outcomes
    std::map<std::string, UUID> ids;

    // The first use of a name draws a random UUID and later uses return the same one, so a claim
    // and a later release by "A" mean the same job.
    UUID id(const std::string& name) {
        auto it = ids.find(name);
        if (it == ids.end()) it = ids.emplace(name, UUID::random()).first;
        return it->second;
    }
    // Searches `ids` backwards by value. An id the fixture never gave out becomes "?", so an
    // unexpected job shows up as a failed comparison.
    std::string nameOf(const UUID& uuid) const {
        for (const auto& [name, value] : ids)
            if (value == uuid) return name;
        return "?";
    }
    std::vector<std::string> names(const std::vector<UUID>& list) const {
        std::vector<std::string> out;
        for (const auto& u : list) out.push_back(nameOf(u));
        return out;
    }
    // Claims like the manager does: at once, or queued.
    bool claim(const BudgetKey& key, const std::string& name) {
        if (ledger.tryClaim(key, id(name))) return true;
        // `name` is captured by value because the parameter may refer to a temporary string that
        // is gone by the time the claim is resumed.
        ledger.enqueue(key, id(name), [this, name](std::exception_ptr error) {
            if (!error) {
                resumed[name].push_back("ok");
                return;
            }
            // An exception_ptr gives no access to its error, so it is rethrown here to read
            // what().
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                resumed[name].push_back(e.what());
            }
        });
        return false;
    }
};

TEST_F(LedgerFixture, OnePlaceServesInArrivalOrder) {
    const auto key = BudgetKey::insert();
    EXPECT_TRUE(claim(key, "A"));
    EXPECT_FALSE(claim(key, "B"));
    EXPECT_FALSE(claim(key, "C"));
    EXPECT_EQ(ledger.waitingCount(key), 2);

    EXPECT_EQ(names(ledger.release(key, id("A"))), std::vector<std::string>{"B"});
    EXPECT_EQ(resumed["B"], std::vector<std::string>{"ok"});
    // operator[] creates an empty list for a job that was never resumed, so this also holds when C
    // has no entry yet.
    EXPECT_TRUE(resumed["C"].empty());
    EXPECT_EQ(names(ledger.holders(key)), std::vector<std::string>{"B"});

    EXPECT_EQ(names(ledger.release(key, id("B"))), std::vector<std::string>{"C"});
    EXPECT_EQ(resumed["C"], std::vector<std::string>{"ok"});
    ledger.release(key, id("C"));
    EXPECT_TRUE(ledger.isEmpty());
}

// Holding is not counted per claim: after two claims by A, a single release frees the place.
TEST_F(LedgerFixture, SecondClaimOfAHeldPlaceCountsOnce) {
    const auto key = BudgetKey::insert();
    EXPECT_TRUE(claim(key, "A"));
    EXPECT_TRUE(claim(key, "A"));
    EXPECT_EQ(ledger.heldCount(key), 1);
    ledger.release(key, id("A"));
    EXPECT_EQ(ledger.heldCount(key), 0);
    EXPECT_TRUE(ledger.isEmpty());
}

// Uses its own ledger with two places. A takes one and C is queued by hand, since claim() would
// simply have granted C the free place. D is refused although one of two places is free; admit()
// then gives that place to C.
TEST_F(LedgerFixture, NewClaimNeverOvertakesWaiters) {
    BudgetLedger two(BudgetLimits{{{"uploads", 2}}});
    const auto key = BudgetKey::uploads();
    ASSERT_TRUE(two.tryClaim(key, id("A")));
    two.enqueue(key, id("C"), [](std::exception_ptr) {});  // a waiter while a place is free
    EXPECT_FALSE(two.tryClaim(key, id("D")));
    EXPECT_EQ(names(two.admit(key)), std::vector<std::string>{"C"});
    EXPECT_FALSE(two.tryClaim(key, id("D")));  // full now
    EXPECT_TRUE(two.tryClaim(key, id("A")));   // a held place is granted again
}

// Release, fail and drop for an unknown job must leave no empty entry behind, or isEmpty() would
// turn false. B's release must not take away the place A holds.
TEST_F(LedgerFixture, NothingHappensForUnknownJobsAndKeys) {
    const auto key = BudgetKey::insert();
    EXPECT_TRUE(ledger.release(key, id("A")).empty());
    ledger.fail(key, id("A"), std::make_exception_ptr(Error("x")));
    EXPECT_TRUE(ledger.drop(id("A"), std::make_exception_ptr(Error("x"))).empty());
    EXPECT_TRUE(ledger.isEmpty());
    EXPECT_TRUE(claim(key, "A"));
    EXPECT_TRUE(ledger.release(key, id("B")).empty());
    EXPECT_EQ(ledger.heldCount(key), 1);
}

// s0 to s31 fill the 32 places and "late" has to wait. Releasing s7 admits it in the same call, so
// the count is back at 32, not 31.
TEST_F(LedgerFixture, StreamsHaveThirtyTwoPlaces) {
    const auto key = BudgetKey::streams();
    for (int i = 0; i < 32; ++i) EXPECT_TRUE(claim(key, "s" + std::to_string(i)));
    EXPECT_FALSE(claim(key, "late"));
    ledger.release(key, id("s7"));
    EXPECT_EQ(resumed["late"], std::vector<std::string>{"ok"});
    EXPECT_EQ(ledger.heldCount(key), 32);
}

// The chat is part of the key, so A and B each get the single place of their own chat, while C
// waits behind A in c1.
TEST_F(LedgerFixture, TurnBudgetsArePerChat) {
    EXPECT_EQ(toString(BudgetKey::turn("c42")), "turn:c42");
    EXPECT_EQ(toString(BudgetKey::streams()), "streams");
    EXPECT_TRUE(claim(BudgetKey::turn("c1"), "A"));
    EXPECT_TRUE(claim(BudgetKey::turn("c2"), "B"));
    EXPECT_FALSE(claim(BudgetKey::turn("c1"), "C"));
    ledger.release(BudgetKey::turn("c1"), id("A"));
    EXPECT_EQ(resumed["C"], std::vector<std::string>{"ok"});
}

// A holds the place while B, C and D wait. Failing C takes it out of the middle of the queue and
// frees no place, so two still wait and B and D are served in their old order.
TEST_F(LedgerFixture, FailTakesOnlyThatWaiterAndAdmitsNobody) {
    const auto key = BudgetKey::insert();
    claim(key, "A");
    claim(key, "B");
    claim(key, "C");
    claim(key, "D");
    ledger.fail(key, id("C"), std::make_exception_ptr(CancellationError()));
    EXPECT_EQ(resumed["C"], std::vector<std::string>{"cancelled"});
    EXPECT_EQ(ledger.waitingCount(key), 2);
    EXPECT_EQ(names(ledger.release(key, id("A"))), std::vector<std::string>{"B"});
    EXPECT_EQ(names(ledger.release(key, id("B"))), std::vector<std::string>{"D"});
}

// J holds insert and capture and waits for quick behind Q. Dropping it lets X and Y in, but Z
// stays queued because Q still holds quick.
TEST_F(LedgerFixture, DropFreesEverythingOfAJob) {
    const auto insert = BudgetKey::insert();
    const auto capture = BudgetKey::capture();
    const auto quick = BudgetKey::quickAction();
    claim(insert, "J");
    claim(capture, "J");
    claim(quick, "Q");
    claim(quick, "J");
    claim(insert, "X");
    claim(capture, "Y");
    claim(quick, "Z");

    auto admitted = names(ledger.drop(id("J"), std::make_exception_ptr(Error("gone"))));
    // The ledger keeps its keys in unordered maps, so the order of jobs admitted under different
    // keys is not something to rely on.
    std::sort(admitted.begin(), admitted.end());
    EXPECT_EQ(admitted, (std::vector<std::string>{"X", "Y"}));
    // Only J's waiting claim gets the error. Its two held places were granted at once and have no
    // continuation to call.
    EXPECT_EQ(resumed["J"], std::vector<std::string>{"gone"});
    EXPECT_EQ(ledger.waitingCount(quick), 1);  // Z still waits behind Q
    EXPECT_EQ(names(ledger.holders(quick)), std::vector<std::string>{"Q"});
    EXPECT_EQ(names(ledger.release(quick, id("Q"))), std::vector<std::string>{"Z"});
}

// isEmpty() looks at the maps themselves, so it is true only if a key is erased once its last
// holder or waiter goes. Counts for an erased key read as 0.
TEST_F(LedgerFixture, EmptyListsLeaveTheMaps) {
    const auto key = BudgetKey::insert();
    claim(key, "A");
    claim(key, "B");
    ledger.release(key, id("A"));
    ledger.release(key, id("B"));
    EXPECT_TRUE(ledger.isEmpty());
    EXPECT_EQ(ledger.heldCount(key), 0);
    EXPECT_EQ(ledger.waitingCount(key), 0);
}

// The expected cpu places are half the cores rounded down, but at least 2: 7 cores give 3, 5 give
// 2, and 0 or -4 also give 2.
TEST(BudgetLimits, MacPlaces) {
    struct Case {
        long long cores;
        std::int64_t cpu;
    };
    for (const Case c : {Case{1, 2}, Case{3, 2}, Case{4, 2}, Case{5, 2}, Case{6, 3}, Case{7, 3}, Case{10, 5},
                         Case{16, 8}, Case{0, 2}, Case{-4, 2}}) {
        SCOPED_TRACE(c.cores);
        EXPECT_EQ(BudgetLimits::mac(c.cores).limit(BudgetKey::cpu()), c.cpu);
    }
    const auto mac = BudgetLimits::mac(8);
    EXPECT_EQ(mac.places.size(), 8u);
    EXPECT_EQ(mac.limit(BudgetKey::capture()), 1);
    EXPECT_EQ(mac.limit(BudgetKey::streams()), 32);
    EXPECT_EQ(mac.limit(BudgetKey::uploads()), 4);
    EXPECT_EQ(mac.limit(BudgetKey::workers()), 4);
    EXPECT_EQ(mac.limit(BudgetKey::turn("x")), 1);
    // A budget without an entry falls back to one place, both in the Mac table and in default
    // limits with no entries.
    EXPECT_EQ(mac.limit(BudgetKey{"unknown", std::nullopt}), 1);
    EXPECT_EQ(BudgetLimits{}.limit(BudgetKey::streams()), 1);
}

// A key with no scope differs from one with an empty scope, so all four stay separate in the set.
TEST(BudgetKey, EqualityConsidersScope) {
    std::unordered_set<BudgetKey> keys{BudgetKey::turn("a"), BudgetKey::turn("b"), BudgetKey{"turn", std::nullopt},
                                       BudgetKey{"turn", ""}};
    EXPECT_EQ(keys.size(), 4u);
}

}  // namespace
}  // namespace orvan

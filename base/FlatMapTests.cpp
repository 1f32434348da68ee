/*
 * Holds FlatMap to the behaviour of std::map, the reference here. The same operations run on both
 * containers and their results are compared at once where they return something; sameEntries then
 * compares the contents in iteration order, so a misplaced entry fails as a wrong value does.
 */
#include "base/FlatMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace orvan {
namespace {

template <class A, class B>
bool sameEntries(const A& a, const B& b) {
    // The form of std::equal with both end iterators also compares lengths, so a container that is
    // only a prefix of the other is unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.first == y.first && x.second == y.second; });
}

// Any sequence of insertions, lookups and removals leaves the same entries, in the same order, as std::map.
TEST(FlatMapTest, FollowsAMapThroughRandomInsertsLookupsAndRemovals) {
    // The fixed seed makes a failing sequence repeat exactly.
    std::mt19937 random(7);
    FlatMap<int, std::string> flat;
    std::map<int, std::string> map;
    for (int step = 0; step < 5000; ++step) {
        const int key = static_cast<int>(random() % 300);
        switch (random() % 4) {
            case 0:
                flat[key] = std::to_string(step);
                map[key] = std::to_string(step);
                break;
            case 1: EXPECT_EQ(flat.emplace(key, "e").second, map.emplace(key, "e").second); break;
            case 2: EXPECT_EQ(flat.erase(key), map.erase(key)); break;
            default: EXPECT_EQ(flat.contains(key), map.contains(key));
        }
    }
    EXPECT_TRUE(sameEntries(flat, map));
}

TEST(FlatMapTest, EntriesGivenTogetherAreSortedAndTheFirstOfEqualKeysStays) {
    const FlatMap<int, std::string> flat{{3, "c"}, {1, "a"}, {3, "later"}, {2, "b"}};
    const std::map<int, std::string> map{{3, "c"}, {1, "a"}, {3, "later"}, {2, "b"}};
    EXPECT_TRUE(sameEntries(flat, map));
    EXPECT_EQ(flat.find(3)->second, "c");
    EXPECT_EQ(flat.find(4), flat.end());
}

}  // namespace
}  // namespace orvan

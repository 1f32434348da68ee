/*
 * Fills a table with ranges of two recordings and checks that clearing it empties both.
 */
#include "recordings/store/HeldAudio.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(HeldAudioTests, RemoveAllForgetsEveryRecordingsRanges) {
    HeldAudio held;
    const UUID a = UUID::random(), b = UUID::random();
    const UUID r1 = UUID::random(), r2 = UUID::random(), r3 = UUID::random();
    held.put(Bytes(10, 1), r1, a);
    held.put(Bytes(20, 2), r2, a);
    held.put(Bytes(5, 3), r3, b);
    // r1 and r2 belong to a, 10 + 20 = 30; the 5 bytes of r3 count for b alone.
    EXPECT_EQ(held.bytes(a), 30);
    held.removeAll();
    EXPECT_EQ(held.bytes(a), 0);
    EXPECT_EQ(held.bytes(b), 0);
    EXPECT_FALSE(held.get(r1));
    EXPECT_FALSE(held.contains(r3));
    // The table takes ranges again afterwards.
    held.put(Bytes(4, 4), r1, b);
    EXPECT_EQ(held.bytes(b), 4);
}

}  // namespace
}  // namespace orvan

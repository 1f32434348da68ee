#include <gtest/gtest.h>

#include <cmath>

#include "recordings/home/ShareBatch.h"

namespace orvan {
namespace {

using State = ShareBatch::State;

TEST(ShareBatch, CountsAndCancelling) {
    ShareBatch empty;
    EXPECT_EQ(empty.pendingCount(), 0);
    EXPECT_TRUE(empty.finished());

    ShareBatch one{{ShareBatch::File(1, "a.m4a", State::saving())}};
    one.cancelPending();
    EXPECT_EQ(one.files[0].state, State::saving());
    EXPECT_FALSE(one.finished());

    ShareBatch mixed{{ShareBatch::File(1, "a", State::waiting()), ShareBatch::File(2, "b", State::saving(0.4), 10),
                      ShareBatch::File(3, "c", State::saved()), ShareBatch::File(4, "d", State::failed("full"))}};
    EXPECT_EQ(mixed.pendingCount(), 2);
    mixed.cancelPending();
    EXPECT_EQ(mixed.files[0].state, State::canceled());
    EXPECT_EQ(mixed.files[1].state, State::saving(0.4));
    EXPECT_EQ(mixed.files[1].bytes, 10);
    EXPECT_EQ(mixed.savedCount(), 1);
    EXPECT_EQ(mixed.failedCount(), 1);
    EXPECT_EQ(mixed.pendingCount(), 1);
    mixed.files[1].state = State::failed("other");
    EXPECT_EQ(mixed.failedCount(), 2);
    EXPECT_TRUE(mixed.finished());
}

TEST(ShareBatch, StateEquality) {
    EXPECT_NE(State::failed("a"), State::failed("b"));
    EXPECT_EQ(State::saving(0.5), State::saving(0.5));
    EXPECT_NE(State::saving(0.5), State::saving());
    EXPECT_NE(State::saving(std::nan("")), State::saving(std::nan("")));
    EXPECT_NE(State::waiting(), State::canceled());
    EXPECT_EQ(State::saved(), State::saved());
}

}  // namespace
}  // namespace orvan

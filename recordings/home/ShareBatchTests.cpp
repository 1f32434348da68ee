/*
 * Checks the counts, the cancelling and the state equality of a batch on small hand-built lists,
 * including the empty batch and progress that is not a number.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "recordings/home/ShareBatch.h"

namespace orvan {
namespace {

using BatchState = ShareBatch::State;

TEST(ShareBatch, CountsAndCancelling) {
    ShareBatch empty;
    EXPECT_EQ(empty.pendingCount(), 0);
    EXPECT_TRUE(empty.finished());

    // With a single file already saving, cancelling has nothing to change, so the batch stays
    // unfinished.
    ShareBatch one{{ShareBatch::File(1, "a.m4a", BatchState::saving())}};
    one.cancelPending();
    EXPECT_EQ(one.files[0].state, BatchState::saving());
    EXPECT_FALSE(one.finished());

    ShareBatch mixed{
        {ShareBatch::File(1, "a", BatchState::waiting()), ShareBatch::File(2, "b", BatchState::saving(0.4), 10),
         ShareBatch::File(3, "c", BatchState::saved()), ShareBatch::File(4, "d", BatchState::failed("full"))}};
    // Waiting and saving both count as pending: files 1 and 2 here. Cancelling takes out file 1,
    // which leaves the count of 1 checked below.
    EXPECT_EQ(mixed.pendingCount(), 2);
    mixed.cancelPending();
    EXPECT_EQ(mixed.files[0].state, BatchState::canceled());
    EXPECT_EQ(mixed.files[1].state, BatchState::saving(0.4));
    EXPECT_EQ(mixed.files[1].bytes, 10);
    EXPECT_EQ(mixed.savedCount(), 1);
    EXPECT_EQ(mixed.failedCount(), 1);
    EXPECT_EQ(mixed.pendingCount(), 1);
    // Failing the last running file finishes the batch, although two files failed and one was
    // canceled.
    mixed.files[1].state = BatchState::failed("other");
    EXPECT_EQ(mixed.failedCount(), 2);
    EXPECT_TRUE(mixed.finished());
}

TEST(ShareBatch, StateEquality) {
    EXPECT_NE(BatchState::failed("a"), BatchState::failed("b"));
    EXPECT_EQ(BatchState::saving(0.5), BatchState::saving(0.5));
    EXPECT_NE(BatchState::saving(0.5), BatchState::saving());
    EXPECT_NE(BatchState::saving(std::nan("")), BatchState::saving(std::nan("")));
    EXPECT_NE(BatchState::waiting(), BatchState::canceled());
    EXPECT_EQ(BatchState::saved(), BatchState::saved());
}

}  // namespace
}  // namespace orvan

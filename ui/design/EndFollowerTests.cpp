// The end follower on a bare scroll bar: the range moves as content would, the person's scrolling is a value set.
#include "ui/design/EndFollower.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace orvan::ui {
namespace {

TEST(EndFollowerTest, TheEndIsFollowedUntilTheBarMovesAwayAndAgainOnceItIsBackOrAsked) {
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setValue(100);
    auto* end = new EndFollower(&bar);  // the bar owns it
    EXPECT_TRUE(end->following());

    bar.setMaximum(250);  // the content grew
    EXPECT_EQ(bar.value(), 250);

    bar.setValue(40);  // scrolled up: growth leaves the view where it is
    EXPECT_FALSE(end->following());
    bar.setMaximum(300);
    EXPECT_EQ(bar.value(), 40);

    bar.setValue(300);  // back at the end: held again
    bar.setMaximum(320);
    EXPECT_EQ(bar.value(), 320);

    bar.setValue(10);
    end->follow();  // a message sent: to the end now, and as what it brings is laid out
    EXPECT_EQ(bar.value(), 320);
    bar.setMaximum(400);
    EXPECT_EQ(bar.value(), 400);

    bar.setMaximum(200);  // shrinking keeps the end too
    EXPECT_EQ(bar.value(), 200);
}

}  // namespace
}  // namespace orvan::ui

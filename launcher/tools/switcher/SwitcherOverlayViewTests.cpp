#include "launcher/tools/switcher/SwitcherOverlayView.h"

#include <gtest/gtest.h>

#include <QTest>

#include "launcher/tools/switcher/SwitcherTesting.h"

namespace orvan {
namespace {

using testing::SwitcherStage;

std::vector<SwitcherStage::Entry> seven() {
    return {{"notes.txt", "Editor"},    {"News", "Browser"}, {"~", "Terminal"},   {"Inbox", "Mail"},
            {"Budget", "Sheets", true}, {"Call", "Meet"},    {"Photos", "Viewer"}};
}

TEST(SwitcherOverlayViewTest, SevenWindowsFillAFourByTwoGridAndAClickOnACardCommitsIt) {
    SwitcherStage stage(seven(), false);
    ASSERT_TRUE(stage.switcher.active());
    SwitcherOverlayView view(stage.switcher);
    EXPECT_EQ(stage.switcher.layout().columns, 4);
    EXPECT_EQ(stage.switcher.layout().rows, 2);
    ASSERT_EQ(view.cards().size(), 7u);
    // The seventh card keeps its column (the third of the second row); the eighth cell stays empty.
    EXPECT_EQ(view.cards()[6]->pos().x(), view.cards()[2]->pos().x());
    EXPECT_GT(view.cards()[6]->pos().y(), view.cards()[2]->pos().y());

    EXPECT_TRUE(view.cards()[1]->isSelected());
    EXPECT_EQ(view.cards()[1]->accessibleName(), QStringLiteral("Browser: News"));
    EXPECT_EQ(view.cards()[1]->accessibleDescription(), QStringLiteral("selected"));
    EXPECT_EQ(view.cards()[4]->caption(), QStringLiteral("Sheets · Minimized"));

    stage.switcher.step(1);
    EXPECT_TRUE(view.cards()[2]->isSelected());
    EXPECT_FALSE(view.cards()[1]->isSelected());

    QTest::mouseClick(view.cards()[6], Qt::LeftButton);
    EXPECT_FALSE(stage.switcher.active());
    stage.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(stage.desktop.activeWindow(), 107u);
}

TEST(SwitcherOverlayViewTest, CardsTakeTheirPicturesAsTheyArrive) {
    SwitcherStage stage({{"notes.txt", "Editor"}, {"Budget", "Sheets", true}}, true);
    SwitcherOverlayView view(stage.switcher);
    ASSERT_EQ(view.cards().size(), 2u);
    EXPECT_TRUE(view.cards()[0]->hasPicture());
    EXPECT_FALSE(view.cards()[1]->hasPicture());  // minimised: no picture, the icon in its place
    EXPECT_EQ(stage.switcher.previewStatus(), SwitcherTexts::somePreviews);
}

}  // namespace
}  // namespace orvan

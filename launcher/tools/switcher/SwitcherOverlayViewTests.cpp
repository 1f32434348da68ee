#include "launcher/tools/switcher/SwitcherOverlayView.h"

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <map>
#include <string>

#include "tests/support/launcher/SwitcherTesting.h"
#include "tests/support/ui/WidgetCount.h"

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

TEST(SwitcherOverlayViewTest, LaterSessionsReuseTheCardsOfTheirWindows) {
    SwitcherStage stage({{"notes.txt", "Editor"}, {"News", "Browser"}, {"~", "Terminal"}}, true);
    SwitcherOverlayView view(stage.switcher);
    std::map<std::string, SwitcherCardView*> byId;
    for (SwitcherCardView* card : view.cards()) byId[card->window().id] = card;
    ASSERT_EQ(byId.size(), 3u);
    const auto reopen = [&] {
        stage.keys.send({HeldKeyEvent::Type::keyDown, Shortcut::tabKey, Shortcut::option, 2});
        stage.loop.runUntilIdle();
    };

    // The session ends: the cards wait hidden and let go of their pictures.
    stage.switcher.choose(2);
    stage.loop.advance(std::chrono::seconds(1));
    EXPECT_TRUE(view.cards().empty());
    for (const auto& [id, card] : byId) {
        EXPECT_TRUE(card->isHidden()) << id;
        EXPECT_FALSE(card->hasPicture()) << id;
    }

    // The chosen window now comes first; every window gets its own card back, and no widget is made.
    testing::WidgetCount count;
    reopen();
    ASSERT_EQ(view.cards().size(), 3u);
    EXPECT_EQ(count.created(), 0u);
    EXPECT_EQ(view.cards()[0]->window().title, "~");
    for (SwitcherCardView* card : view.cards()) {
        EXPECT_EQ(card, byId[card->window().id]);
        EXPECT_FALSE(card->isHidden());
        EXPECT_TRUE(card->hasPicture());
    }
    EXPECT_LT(view.cards()[0]->pos().x(), view.cards()[1]->pos().x());

    // A window that left makes room for a new one: it takes the spare card, with its own name and picture.
    stage.switcher.cancel();
    DesktopState state = stage.desktop.read();
    std::erase_if(state.windows, [](const DesktopWindow& w) { return w.title == "News"; });
    DesktopWindow fresh = state.windows.back();
    fresh.id = 200;
    fresh.pid = 200;
    fresh.title = "Fresh";
    fresh.className = "Viewer";
    state.windows.push_back(fresh);
    stage.desktop.setState(state);
    count.reset();
    reopen();
    ASSERT_EQ(view.cards().size(), 3u);
    EXPECT_EQ(count.created(), 0u);
    const auto it = std::find_if(view.cards().begin(), view.cards().end(),
                                 [](const SwitcherCardView* card) { return card->window().title == "Fresh"; });
    ASSERT_NE(it, view.cards().end());
    EXPECT_EQ(*it, byId["102:102"]);
    EXPECT_EQ((*it)->accessibleName(), QStringLiteral("Viewer: Fresh"));
    EXPECT_EQ((*it)->objectName(), QStringLiteral("card:200:200"));
    EXPECT_TRUE((*it)->hasPicture());

    // A click on a kept card commits the window of its cell.
    const std::uint32_t target = *(*it)->window().element;
    QTest::mouseClick(*it, Qt::LeftButton);
    stage.loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(stage.desktop.activeWindow(), target);
}

}  // namespace
}  // namespace orvan

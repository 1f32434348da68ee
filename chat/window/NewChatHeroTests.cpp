#include "chat/window/NewChatHero.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace orvan {
namespace {

struct HeroTest : ::testing::Test {
    QWidget landing;
    int made = 0;
    NewChatHero* hero = new NewChatHero(
        [this](const UUID&, QWidget* parent) {
            ++made;
            auto* figure = new QWidget(parent);  // a figure of a fixed size, 60 points high, with no size hint
            figure->setFixedSize(80, 60);
            return figure;
        },
        &landing);

    void SetUp() override {
        auto* layout = new QVBoxLayout(&landing);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        layout->addWidget(hero);
        layout->addStretch(1);
        landing.resize(500, 160);
        landing.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&landing));
    }
    void resize(int height) {
        landing.resize(500, height);
        QCoreApplication::processEvents();
    }
};

TEST_F(HeroTest, TheCharacterShowsAboveTheGreetingOnlyWithRoomForIt) {
    resize(160);
    ASSERT_LT(hero->top(), 60 + NewChatHero::characterSpacing);
    EXPECT_FALSE(hero->character()->isVisible());

    resize(600);
    const int top = hero->top();
    ASSERT_GE(top, 74);
    EXPECT_TRUE(hero->character()->isVisible());
    EXPECT_EQ(hero->character()->geometry().bottom() + 1 + NewChatHero::characterSpacing, top);
    EXPECT_EQ(hero->top(), top);  // the greeting keeps its place

    hero->setCharacterAllowed(false);
    EXPECT_FALSE(hero->character()->isVisible());
    hero->setCharacterAllowed(true);
    EXPECT_TRUE(hero->character()->isVisible());

    const int before = made;
    hero->setChat(UUID::random());
    EXPECT_EQ(made, before + 1);  // a new conversation, a new figure
    EXPECT_TRUE(hero->character()->isVisible());
}

// Each width is measured once and kept: asked again in any order, every width still gets its own height, the
// same as a fresh greeting's.
TEST_F(HeroTest, HeightsAskedAgainAreThoseOfTheirOwnWidth) {
    const int narrow = hero->heightForWidth(120);
    const int wide = hero->heightForWidth(600);
    ASSERT_GT(narrow, wide);  // the invitation wraps onto more lines
    for (int width : {600, 120, 300, 450, 700, 120}) {
        NewChatHero fresh({}, nullptr);
        EXPECT_EQ(hero->heightForWidth(width), fresh.heightForWidth(width)) << width;
    }
    EXPECT_EQ(hero->heightForWidth(120), narrow);
    EXPECT_EQ(hero->sizeHint(), NewChatHero({}, nullptr).sizeHint());
}

// A landing built hidden and named its conversation before it shows (as the chat window's is) makes one figure,
// for that conversation, when it shows; a hidden one makes none, and a new conversation while hidden waits too.
TEST(NewChatHeroFigure, IsMadeOnceForTheNamedConversationWhenTheGreetingShows) {
    QWidget landing;
    std::vector<UUID> made;
    auto* hero = new NewChatHero(
        [&made](const UUID& chat, QWidget* parent) {
            made.push_back(chat);
            auto* figure = new QWidget(parent);
            figure->setFixedSize(80, 60);
            return figure;
        },
        &landing);
    auto* layout = new QVBoxLayout(&landing);
    layout->addStretch(1);
    layout->addWidget(hero);
    layout->addStretch(1);
    landing.resize(500, 600);
    const UUID first = UUID::random();
    hero->setChat(first);
    QCoreApplication::processEvents();
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(hero->character(), nullptr);

    landing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&landing));
    ASSERT_EQ(made, std::vector<UUID>{first});
    ASSERT_NE(hero->character(), nullptr);
    EXPECT_TRUE(hero->character()->isVisible());
    hero->setChat(first);  // the same conversation keeps its figure
    EXPECT_EQ(made.size(), 1u);

    landing.hide();
    const UUID second = UUID::random();
    hero->setChat(second);
    EXPECT_EQ(made.size(), 1u);
    landing.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(made, (std::vector<UUID>{first, second}));
    EXPECT_TRUE(hero->character()->isVisible());
}

}  // namespace
}  // namespace orvan

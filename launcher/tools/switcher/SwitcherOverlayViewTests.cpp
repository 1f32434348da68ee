#include "launcher/tools/switcher/SwitcherOverlayView.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/TempTree.h"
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

// An icon theme of the test's own with one app icon, a green square, for as long as it lives.
class TestIconTheme {
public:
    TestIconTheme() : paths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        tree_.write("switchertest/index.theme",
                    "[Icon Theme]\nName=Switcher test\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        tree_.folder("switchertest/48x48/apps");
        QImage square(48, 48, QImage::Format_ARGB32_Premultiplied);
        square.fill(QColor(0, 160, 0));
        square.save(QString::fromStdString((tree_ / "switchertest/48x48/apps/org.example.notes.png").string()));
        QIcon::setThemeSearchPaths({QString::fromStdString(tree_.root().string())});
        QIcon::setThemeName(QStringLiteral("switchertest"));
    }
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }

private:
    testing::TempTree tree_;
    QStringList paths_;
    QString name_;
};

// The colour a card shows at a point of its 220 x 180 design.
QColor drawnAt(SwitcherCardView* card, double x, double y) {
    const QImage image = card->grab().toImage();
    const double scale = card->width() / 220.0;
    return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

bool near(const QColor& drawn, const QColor& expected) {
    return drawn.alpha() == 255 && std::abs(drawn.red() - expected.red()) < 40 &&
           std::abs(drawn.green() - expected.green()) < 40 && std::abs(drawn.blue() - expected.blue()) < 40;
}

// No compositor keeps pictures here: every card shows its app's icon in the header and in the grey area, found
// by the name the app's desktop entry gives it, else the icon the window gives itself; an app with neither
// leaves the area grey. Every card has its window's title.
// Without a compositor the panel says why its cards show icons: the whole sentence, in a panel of two windows.
TEST(SwitcherOverlayViewTest, APanelOfTwoWindowsSaysWhyItHasNoPicturesInFull) {
    SwitcherStage stage({{"notes.txt", "Editor"}, {"News", "Browser"}}, false);
    ASSERT_TRUE(stage.switcher.previewStatus().has_value());
    SwitcherOverlayView view(stage.switcher);
    EXPECT_EQ(view.statusLine().toStdString(), *stage.switcher.previewStatus());
}

TEST(SwitcherOverlayViewTest, WithoutPicturesACardShowsItsAppsIconAndTheWindowsTitle) {
    TestIconTheme theme;
    const QColor blue(0x20, 0x50, 0xD0);
    SwitcherStage stage({{"notes.txt", "Notes", false, "org.example.notes"},
                         {.title = "~/src", .app = "Term", .icon = WindowPicture{32, 32, std::vector<std::uint32_t>(
                                                                                    32 * 32, blue.rgba())}},
                         {"Untitled", "Bare"}},
                        false);
    SwitcherOverlayView view(stage.switcher);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.cards().size(), 3u);
    SwitcherCardView* notes = view.cards()[0];
    SwitcherCardView* term = view.cards()[1];
    SwitcherCardView* bare = view.cards()[2];
    ASSERT_EQ(notes->window().title, "notes.txt");
    EXPECT_FALSE(notes->hasPicture());

    // The header icon (18 points at the inner margin) and the large one in the middle of the picture area.
    const double headerX = 9 + 9, headerY = 9 + 9, middleX = 110, middleY = 9 + 18 + 8 + 52;
    EXPECT_FALSE(notes->icon().isNull());
    EXPECT_TRUE(near(drawnAt(notes, headerX, headerY), QColor(0, 160, 0)));
    EXPECT_TRUE(near(drawnAt(notes, middleX, middleY), QColor(0, 160, 0)));
    EXPECT_FALSE(term->icon().isNull());
    EXPECT_TRUE(near(drawnAt(term, headerX, headerY), blue));
    EXPECT_TRUE(near(drawnAt(term, middleX, middleY), blue));
    EXPECT_TRUE(bare->icon().isNull());
    EXPECT_EQ(drawnAt(bare, middleX, middleY), drawnAt(bare, 20, middleY));  // only the grey of the area

    // The title line: drawn right of the icon, or from the margin without one (the header's far end, past the
    // short titles, shows the ground).
    const auto inked = [](SwitcherCardView* card, double left) {
        const QImage image = card->grab().toImage();
        const double scale = card->width() / 220.0;
        const QColor ground = image.pixelColor(static_cast<int>(205 * scale), static_cast<int>(18 * scale));
        int count = 0;
        for (int y = static_cast<int>(9 * scale); y < static_cast<int>(27 * scale); ++y) {
            for (int x = static_cast<int>(left * scale); x < static_cast<int>(120 * scale); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                        std::abs(c.blue() - ground.blue()) > 90) {
                    ++count;
                }
            }
        }
        return count;
    };
    EXPECT_GT(inked(notes, 33), 10);
    EXPECT_GT(inked(term, 33), 10);
    EXPECT_GT(inked(bare, 9), 10);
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

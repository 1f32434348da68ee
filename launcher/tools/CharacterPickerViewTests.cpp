/*
 * Runs the real view, model and grid together on a small catalogue and checks what a user would
 * see, click or reach through accessibility. Two loops are at work: the RunLoop with its manual
 * clock carries the model's loading and searching, while QApplication::processEvents() delivers
 * Qt's layout, painting and zero timers. A test therefore changes the model or sends input, turns
 * whichever loop the effect depends on, and then looks for widgets by object name or asks the grid
 * for a line's rectangle.
 */
#include "launcher/tools/CharacterPickerView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "base/Files.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/characters/CharacterPageStore.h"
#include "launcher/tools/CharacterGridView.h"
#include "launcher/tools/CharacterPickerModel.h"
#include "launcher/tools/EmojiBitmapFont.h"
#include "launcher/tools/ToolWidgets.h"
#include "launcher/tools/testdata/FakeToolHost.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"

namespace orvan {
namespace {

const std::string kWave = "\xF0\x9F\x91\x8B";              // 👋
const std::string kWaveDark = kWave + "\xF0\x9F\x8F\xBF";  // 👋🏿

// "Hands": the wave with a skin tone and 11 more; "Signs": "s0".
class CharacterPickerViewTest : public ::testing::Test {
protected:
    // References 0 to 11 are Hands and 12 is Signs. A family's place in the page file equals its
    // reference, so the loop appends exactly one family per pass.
    void SetUp() override {
        nlohmann::ordered_json glyphs = nlohmann::ordered_json::object();
        nlohmann::ordered_json families = nlohmann::ordered_json::array();
        nlohmann::ordered_json hands = nlohmann::ordered_json::array();
        for (int i = 0; i < 13; ++i) {
            std::vector<CharacterEntry> family;
            if (i == 0) {
                family = {{kWave, "waving hand", "Hands", ""}, {kWaveDark, "waving hand: dark skin tone", "Hands", ""}};
            } else if (i == 12) {
                family = {{"s0", "sign zero", "Signs", ""}};
            } else {
                family = {{"h" + std::to_string(i), "hand " + std::to_string(i), "Hands", ""}};
            }
            for (const auto& e : family) glyphs[e.glyph] = i;
            if (i < 12) hands.push_back(i);
            families.push_back(family);
        }
        nlohmann::ordered_json sections = nlohmann::ordered_json::array();
        sections.push_back({{"id", "Hands"}, {"references", hands}});
        // The inner braces around 12 make a JSON array of one number, not a bare number.
        sections.push_back({{"id", "Signs"}, {"references", {12}}});
        write("emoji-index.json", {{"sections", sections}, {"glyphs", glyphs}, {"count", 13}});
        write("emoji-page-0.json", families);

        // The view is shown and its events processed before the catalogue opens, so the column
        // count has been measured by the time the lines are laid out. The last processEvents()
        // settles the layout that the loaded lines changed.
        view = std::make_unique<CharacterPickerView>(model, host);
        view->resize(640, 500);  // 10 columns
        view->show();
        QApplication::processEvents();
        model.open(CharacterKind::emoji);
        loop.runUntilIdle();
        QApplication::processEvents();
    }
    void write(const std::string& name, const nlohmann::ordered_json& value) {
        writeFileAtomic(dir.path() / name, value.dump(), FileMode::privateFile);
    }
    // Finds a widget by object name and type, and gives null when there is none, so a test can
    // also see which form the footer has.
    template <class T = QWidget>
    T* child(const QString& name) {
        return view->findChild<T*>(name);
    }
    CharacterGridView* grid() { return child<CharacterGridView>("characterGrid"); }

    TemporaryDirectory dir;
    ManualClock clock;
    RunLoop loop{clock};
    orvan::testing::BlockingWorkOnLoop work{loop};
    testing::FakeToolHost host;
    SimulatedPasteboard pasteboard;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // Declared after everything its options point to, and before the view, which keeps a reference
    // to it: members are destroyed in reverse, so the view goes first.
    CharacterPickerModel model{{.host = &host,
                                .pasteboard = &pasteboard,
                                .defaults = defaults.get(),
                                .loop = &loop,
                                .store = std::make_shared<CharacterPageStore>(6, dir.path(), work),
                                .search = &work}};
    std::unique_ptr<CharacterPickerView> view;
};

// Twelve Hands families in 10 columns show as 9 tiles and More, so 12 - 9 = 3 are hidden.
TEST_F(CharacterPickerViewTest, LinesFollowTheGridAndTheFooterTheCursor) {
    EXPECT_EQ(model.columns(), 10);
    ASSERT_TRUE(grid()->lineRect("Recent:0").has_value());
    ASSERT_TRUE(grid()->lineRect("Hands:0").has_value());
    EXPECT_GT(grid()->lineRect("Hands:0")->top(), grid()->lineRect("Recent:0")->top());
    EXPECT_NE(child("footerHint"), nullptr);
    EXPECT_FALSE(child("navigationHint")->isVisible());

    model.moveVertically(1);
    QApplication::processEvents();
    EXPECT_EQ(child<ToolLabel>("footerName")->text(), "waving hand");
    EXPECT_TRUE(child("navigationHint")->isVisible());
    // Nine steps from column 0 reach column 9, the More tile, and the footer changes from a
    // character to the offer to expand.
    for (int i = 0; i < 9; ++i) model.moveHorizontally(1);
    QApplication::processEvents();
    EXPECT_EQ(child<ToolLabel>("footerMore")->text(), "More: the other 3 in Hands");
    const int heightBefore = grid()->height();
    // The button runs the same activate() as Return. Expanding makes lines of 10 and 2, so the
    // grid must grow by exactly the height of the one new line.
    QTest::mouseClick(child<QPushButton>("footerShow"), Qt::LeftButton);
    ASSERT_TRUE(grid()->lineRect("Hands:1").has_value());
    EXPECT_EQ(grid()->height(), heightBefore + grid()->lineRect("Hands:1")->height());

    // The manual clock has to pass the debounce time before the search runs; only then can the
    // empty result replace the old lines.
    model.setQuery("nothing at all");
    loop.advance(CharacterPickerModel::debounce);
    loop.runUntilIdle();
    QApplication::processEvents();
    EXPECT_TRUE(child("noMatches")->isVisible());
    EXPECT_TRUE(child("clearSearch")->isVisible());
}

TEST_F(CharacterPickerViewTest, ClickingATileInsertsIt) {
    const QRect line = *grid()->lineRect("Hands:0");
    const double top = 18 + 8;  // below the header
    // Tiles start every 58 pixels and are 52 wide, so the third covers x from 116 to 168 and the
    // click lands at 136. With the wave at column 0, column 2 is h2.
    QTest::mouseClick(grid(), Qt::LeftButton, {}, QPoint(58 * 2 + 20, line.top() + static_cast<int>(top + 20)));
    ASSERT_EQ(host.inserted.size(), 1u);
    EXPECT_EQ(host.inserted[0].first, "h2");
    EXPECT_EQ(model.navigation().column, 2);
    // The gap between two tiles and the header are no tile.
    QTest::mouseClick(grid(), Qt::LeftButton, {}, QPoint(58 * 2 + 55, line.top() + static_cast<int>(top + 20)));
    // The click before this one was at x = 116 + 55 = 171, in the gap between 168 and 174; this
    // one is 5 pixels down, in the header. Neither may insert, so the count stays at 1.
    QTest::mouseClick(grid(), Qt::LeftButton, {}, QPoint(20, line.top() + 5));
    EXPECT_EQ(host.inserted.size(), 1u);

    // Each tile is an accessible button named by its character, in grid order; pressing it inserts.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(list, nullptr);
    // The Recent line adds no child, although h2 has just been inserted: the shelf keeps its
    // former content during this opening.
    ASSERT_EQ(list->childCount(), 11);  // the Hands line's 10, then the Signs line's 1
    QAccessibleInterface* wave = list->child(0);
    EXPECT_EQ(wave->role(), QAccessible::Button);
    EXPECT_EQ(wave->text(QAccessible::Name), "waving hand");
    EXPECT_EQ(wave->text(QAccessible::Description), "Insert, or hold for skin tones");
    EXPECT_EQ(list->child(1)->text(QAccessible::Description), "Insert h1");
    EXPECT_EQ(list->child(9)->text(QAccessible::Name), "More Hands: 3 more");
    EXPECT_EQ(list->child(10)->text(QAccessible::Name), "sign zero");
    // Index, child and screen position must agree in both directions, or a screen reader would
    // announce one tile and press another.
    EXPECT_EQ(list->indexOfChild(list->child(10)), 10);
    EXPECT_EQ(list->childAt(wave->rect().center().x(), wave->rect().center().y()), wave);
    EXPECT_FALSE(wave->state().selected);
    EXPECT_TRUE(list->child(2)->state().selected);  // under the cursor since the click
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(host.inserted.size(), 2u);
    EXPECT_EQ(host.inserted[1].first, "h1");

    // Pressing More expands the shelf: the tiles met before no longer stand for anything, and the list
    // follows the new lines.
    QAccessibleInterface* more = list->child(9);
    more->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The old interface is still asked after its tile is gone, so it must stay alive and report
    // itself invalid.
    EXPECT_FALSE(more->isValid());
    QApplication::processEvents();
    // All 12 Hands tiles and the one sign. Index 9, where More stood, now belongs to hand 9, which
    // is why an interface from before must not be taken for the tile now in its place.
    ASSERT_EQ(list->childCount(), 13);
    EXPECT_EQ(list->child(9)->text(QAccessible::Name), "hand 9");
    EXPECT_EQ(list->child(12)->text(QAccessible::Name), "sign zero");
}

// Colour emoji pictures are decoded off the main thread: the view never waits for them, and each tile shows
// its picture once it comes.
TEST_F(CharacterPickerViewTest, EmojiPicturesComeFromTheDecodingThread) {
    // The check needs a real colour font, so the test is skipped where the font, or its picture of
    // the wave, cannot be had.
    const auto font = EmojiBitmapFont::fromFamily(QStringLiteral("Noto Color Emoji"));
    if (!font || !font->glyph(QString::fromStdString(kWave))) GTEST_SKIP() << "Noto Color Emoji is not installed";
    const QRect line = *grid()->lineRect("Hands:0");
    // Paints at once, which asks for the pictures; the loop below then processes events so that
    // finished ones can arrive. It gives up after 2000 rounds of at least a millisecond each, so a
    // stuck decoder fails the test instead of hanging it.
    grid()->repaint();
    for (int i = 0; i < 2000 && grid()->picturesPending(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(grid()->picturesPending());
    const QImage shot = grid()->grab(line).toImage();
    // The wave's tile, the first, holds the hand's yellow, which the grey tile alone never does.
    int yellow = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Stops at 52 pixels, the width of the first tile, so that no neighbour's picture is
        // counted.
        for (int x = 0; x < std::min(52, shot.width()); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Grey has equal red, green and blue, so it can never be above 200 in red and below
            // 100 in blue at once.
            if (c.red() > 200 && c.green() > 150 && c.blue() < 100) ++yellow;
        }
    }
    EXPECT_GT(yellow, 100);
}

TEST_F(CharacterPickerViewTest, TheCursorsLineIsScrolledIntoView) {
    view->resize(640, 260);  // room for about one line of tiles
    QApplication::processEvents();
    auto* list = child<QScrollArea>("characterList");
    // True only when the whole line, header included, lies inside the viewport. The line must
    // exist in the grid, as its rectangle is used unchecked.
    auto shown = [&](const std::string& line) {
        const QRect rect = *grid()->lineRect(line);
        const QRect inView(grid()->mapTo(list->viewport(), rect.topLeft()), rect.size());
        return list->viewport()->rect().contains(inView);
    };
    model.moveVertically(1);
    model.moveVertically(1);  // Signs, below the fold
    QApplication::processEvents();
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(shown("Signs:0"));
    // Going back up checks the other direction: Hands has to be scrolled into view from below.
    model.moveVertically(-1);
    QApplication::processEvents();
    EXPECT_TRUE(shown("Hands:0"));
}

TEST_F(CharacterPickerViewTest, TheVariantMenuMarksTheShownMemberAndDropsALateChoice) {
    // The menu is a child of the view but owned by the test. That works because the unique_ptr
    // ends with the test body, before the view, and a deleted QObject takes itself off its
    // parent's list.
    std::unique_ptr<QMenu> menu(view->makeVariantMenu(0, kWave, view.get()));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    // Family 12 has a single member, so there is no menu to make or to delete.
    EXPECT_EQ(view->makeVariantMenu(12, "s0", view.get()), nullptr);

    // The generation is set before the menu is made, since the menu remembers the value of that
    // moment. Raising it to 3 makes the choice late, and processEvents() runs the timer that must
    // then drop it.
    host.generationValue = 2;  // a choice made after the launcher moved on
    std::unique_ptr<QMenu> late(view->makeVariantMenu(0, kWave, view.get()));
    host.generationValue = 3;
    late->actions()[1]->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(host.inserted.empty());

    // A new menu remembers generation 3, which still holds when its timer runs, so this time the
    // choice goes through.
    menu.reset(view->makeVariantMenu(0, kWave, view.get()));
    menu->actions()[1]->trigger();
    EXPECT_TRUE(host.inserted.empty());  // on the next turn of the loop
    QApplication::processEvents();
    ASSERT_EQ(host.inserted.size(), 1u);
    EXPECT_EQ(host.inserted[0].first, kWaveDark);
}

}  // namespace
}  // namespace orvan

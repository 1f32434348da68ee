/*
 * Checks the tab strip, footer and vertical hairline by driving real widgets with synthetic clicks
 * and keys, and the tab catalogue and button looks as plain values. The strip tests share a
 * fixture that plays the host: it shows a window, hands in strips and records the ids the strip's
 * callback receives. Two of them switch reduced motion on so that scrolls land at once, and off
 * again before they end, since the setting is static and would carry over to later tests.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "launcher/panel/items/LauncherChromeViews.h"
#include "ui/design/Indicators.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

// Drops id and symbol, so that an expectation lists only the title and the digit.
std::vector<std::pair<std::string, std::optional<int>>> titlesAndKeys(const std::vector<LauncherTabStrip::Tab>& tabs) {
    std::vector<std::pair<std::string, std::optional<int>>> out;
    for (const auto& tab : tabs) out.emplace_back(tab.title, tab.key);
    return out;
}

TEST(LauncherChromeTests, ATabButtonsSizeFollowsItsTitleAndKey) {
    LauncherTabButton button({"quick", "Quick", "wand.and.stars", 1});
    const QSize quick = button.sizeHint();
    // Answered from the button's stored measurement, which must equal the fresh one.
    EXPECT_EQ(button.sizeHint(), quick);
    EXPECT_EQ(button.minimumSizeHint(), quick);
    button.setTab({"quick", "Quick actions", "wand.and.stars", 1});
    const QSize longer = button.sizeHint();
    EXPECT_GT(longer.width(), quick.width()) << "measured again for the new title";
    // Without a key the button loses the gap of 8 and the hint's width but keeps the longer title.
    button.setTab({"quick", "Quick actions", "wand.and.stars", std::nullopt});
    EXPECT_LT(button.sizeHint().width(), longer.width()) << "no key hint";
    // The first tab again must give the first size: a stored measurement may not be used for
    // another tab.
    button.setTab({"quick", "Quick", "wand.and.stars", 1});
    EXPECT_EQ(button.sizeHint(), quick);
}

TEST(LauncherChromeTests, HiddenTabsKeepTheOthersCatalogueKeys) {
    const auto tabs = visibleLauncherTabs({"bexil-apps", "bexil-files"});
    // The hidden tabs stood at 2 and 3, so the six others keep 1 and 4 to 8 instead of being
    // counted 1 to 6.
    EXPECT_EQ(titlesAndKeys(tabs),
              (std::vector<std::pair<std::string, std::optional<int>>>{
                  {"Quick", 1}, {"Clipboard", 4}, {"Emojis", 5}, {"Symbols", 6}, {"Calculator", 7}, {"Chat", 8}}));
    EXPECT_EQ(launcherTabCatalog().size(), 8u);
    EXPECT_EQ(launcherTabKeyHint(3), "Ctrl+3");
}

TEST(LauncherChromeTests, SelectionWinsOverHoverInATabButtonsLook) {
    // Compares whole looks, so hover may change neither the colours nor the hint's opacity of a
    // selected button.
    EXPECT_EQ(LauncherTabButtonLook::of(true, true), LauncherTabButtonLook::of(true, false));
    EXPECT_EQ(LauncherTabButtonLook::of(true, false).content, ColorRef(LauncherColors::indigoInk));
    EXPECT_EQ(LauncherTabButtonLook::of(true, false).hintOpacity, 0.8);
    EXPECT_EQ(LauncherTabButtonLook::of(false, true).content, ColorRef(LauncherColors::ink));
    EXPECT_EQ(LauncherTabButtonLook::of(false, true).background, ColorRef(LauncherColors::hoverFill));
    EXPECT_EQ(LauncherTabButtonLook::of(false, false).background, ColorRef::clear());
    EXPECT_EQ(LauncherTabButtonLook::of(false, false).content, ColorRef(LauncherColors::inkSecondary));
}

// A shown window of 300 by 56 with one strip across it, too narrow for all eight tabs so that the
// row overflows. The window owns the strip as its parent, so nothing here deletes it.
class TabStripTests : public ::testing::Test {
protected:
    TabStripTests() {
        window.resize(300, 56);
        strip = new LauncherTabStripView(&window);
        strip->setGeometry(0, 0, 300, 56);
        window.show();
    }
    // Builds what a host would pass. `selected` is not checked against `hidden`, so a test can
    // select a tab that has no button.
    LauncherTabStrip stripWith(std::optional<std::string> selected, std::set<std::string> hidden = {}) {
        LauncherTabStrip s;
        s.tabs = visibleLauncherTabs(hidden);
        s.selected = std::move(selected);
        s.select = [this](const std::string& id) { chosen.push_back(id); };
        return s;
    }
    QWidget window;
    LauncherTabStripView* strip;
    std::vector<std::string> chosen;
};

TEST_F(TabStripTests, ClicksAndCtrlDigitsSelectAndTabsKeepTheirButtonsAcrossUpdates) {
    ui::MotionSettings::setAppReduceMotion(true);
    // A window shortcut fires only while its window is active, so this has to come before the Ctrl
    // digit is sent.
    window.activateWindow();
    QApplication::processEvents();
    strip->setStrip(stripWith("quick"));
    LauncherTabButton* files = strip->button("bexil-files");
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(strip->button("quick")->isSelected());
    EXPECT_FALSE(files->isSelected());
    // 17 is half the button's height of 34, so the point lies clear of the rounded corners that
    // hitButton leaves out.
    QTest::mouseClick(files, Qt::LeftButton, {}, QPoint(10, 17));
    QTest::keyClick(&window, Qt::Key_7, Qt::ControlModifier);
    EXPECT_EQ(chosen, (std::vector<std::string>{"bexil-files", "bexil-calculator"}));

    // Hiding "Apps" keeps the Files button (the same widget) and its key.
    strip->setStrip(stripWith("bexil-files", {"bexil-apps"}));
    EXPECT_EQ(strip->button("bexil-files"), files);
    EXPECT_TRUE(files->isSelected());
    EXPECT_EQ(strip->button("bexil-apps"), nullptr);
    EXPECT_EQ(strip->count(), 7u);
    // A tab without a key has no shortcut and a narrower button.
    LauncherTabStrip noKeys = stripWith(std::nullopt);
    for (auto& tab : noKeys.tabs) tab.key.reset();
    const int before = strip->button("quick")->sizeHint().width();
    // The key of each kept tab goes from a digit to none, so setStrip replaces its button; the old
    // width is read before this call and the button looked up again after it.
    strip->setStrip(noKeys);
    EXPECT_LT(strip->button("quick")->sizeHint().width(), before);
    chosen.clear();
    // Ctrl+1 belonged to the replaced Quick button and must have gone with it.
    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(chosen.empty());
    ui::MotionSettings::setAppReduceMotion(false);
}

TEST_F(TabStripTests, SelectingATabOutOfViewScrollsJustEnoughAndAbsentSelectionDoesNothing) {
    ui::MotionSettings::setAppReduceMotion(true);
    strip->setStrip(stripWith("quick"));
    // Lets the scroll area lay out its content before the bar's range is read.
    QApplication::processEvents();
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);  // eight tabs do not fit in 300 points
    EXPECT_EQ(bar->value(), 0);
    strip->setStrip(stripWith("bexil-apps"));  // already visible
    EXPECT_EQ(bar->value(), 0);
    strip->setStrip(stripWith("bexil-chat"));
    // QRect::right() is the last column inside, hence the + 1 below: a button whose edge is at 700
    // in a view 300 wide gives 400.
    const QRect chat = strip->button("bexil-chat")->geometry();
    EXPECT_EQ(bar->value(), chat.right() + 1 - strip->viewport()->width());  // its right edge meets the view's
    const int scrolled = bar->value();
    strip->setStrip(stripWith(std::nullopt));
    EXPECT_EQ(bar->value(), scrolled);
    for (const auto& tab : launcherTabCatalog()) EXPECT_FALSE(strip->button(tab.id)->isSelected());
    ui::MotionSettings::setAppReduceMotion(false);
    // The strip still stands at the Chat tab, so Quick lies left of the view and there is a
    // distance to ease over.
    strip->setStrip(stripWith("quick"));
    EXPECT_TRUE(strip->isScrolling());  // eased when motion is not reduced
}

TEST_F(TabStripTests, ATabMayGoFromInsideItsOwnClick) {
    LauncherTabStrip first = stripWith("quick");
    // Hides the clicked tab while its button is still emitting `clicked`. The same id is the new
    // selection, so scrollTo also runs with an id that has no button.
    first.select = [this](const std::string& id) { strip->setStrip(stripWith(id, {id})); };
    strip->setStrip(first);
    QTest::mouseClick(strip->button("bexil-files"), Qt::LeftButton, {}, QPoint(10, 17));
    QApplication::processEvents();
    EXPECT_EQ(strip->button("bexil-files"), nullptr);
    EXPECT_EQ(strip->count(), 7u);
}

TEST(LauncherFooterTests, KeysAreShownAsGivenAndTheFooterKeepsItsHeightWithoutThem) {
    QWidget window;
    auto* footer = new LauncherFooter({{"esc", "Back"}, {"\u21A9", "Open"}}, new QWidget(), &window);
    window.resize(500, 40);
    footer->setGeometry(0, 0, 500, 40);
    window.show();
    // Relies on setKeys naming each label view "key:" plus its label.
    auto* back = footer->findChild<LauncherKeyLabelView*>("key:Back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->findChild<ui::Kbd*>()->text(), "esc");
    EXPECT_EQ(back->accessibleName(), "Back");
    EXPECT_EQ(back->accessibleDescription(), "esc");
    // No events run between this call and the loop, so a replaced label has to leave the footer's
    // children at once.
    footer->setKeys({});
    for (QWidget* child : footer->findChildren<QWidget*>())
        EXPECT_EQ(dynamic_cast<LauncherKeyLabelView*>(child), nullptr);
    EXPECT_EQ(footer->height(), 40);

    bool clicked = false;
    auto* link = new LauncherFooterLinkView({"folder", "Settings", [&] { clicked = true; }});
    footer->setTrailing(link);
    // Lays out the row: the right margin of 16 puts the link's right edge at 484, so a link less
    // than 84 wide starts beyond 400.
    QApplication::processEvents();
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(clicked);
    EXPECT_GT(link->x(), 400);  // at the right end
}

TEST(HairlineTests, AVerticalHairlineTakesTheRowsHeightAndIsOnePointWide) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // With margins the line would be shorter than the row's 80.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QWidget());
    auto* line = new Hairline(true);
    layout->addWidget(line);
    row.resize(200, 80);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(line->width(), 1);
    EXPECT_EQ(line->height(), 80);
}

}  // namespace
}  // namespace orvan

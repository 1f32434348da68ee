/*
 * Checks the widgets of a chat thread through their public accessors, by sending them Qt events
 * directly instead of driving a real pointer. Widgets are built on the stack with counters or
 * vectors captured by reference in their callbacks, so an expectation can tell both what a widget
 * shows and how often it called back. Children are found by object name or accessor, and an ASSERT
 * comes before a pointer is used further, since a failed EXPECT would let the test run on into a
 * null.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "chat/answers/FlowRow.h"
#include "chat/answers/ThreadChip.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadHeader.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/answers/ThreadMark.h"
#include "chat/answers/ThreadUserBubble.h"
#include "ui/design/Indicators.h"
#include "ui/design/Popover.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

TEST(ThreadIconButton, HoverFlipsItsColourAtOnceAndHelpIsBothTooltipAndLabel) {
    // Declared before the button, whose callback holds a reference to it, so that it outlives the
    // button.
    int pressed = 0;
    ThreadIconButton button(
        QStringLiteral("Copy answer"), [&] { ++pressed; }, QStringLiteral("doc.on.doc"));
    button.show();
    EXPECT_EQ(button.toolTip(), button.accessibleName());
    EXPECT_GE(button.width(), 28);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers before it returns, so the hover state can be read on the next line
    // without running the event loop.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(ThreadMark, CellsAndColoursFollowTheDistanceFromTheCentre) {
    EXPECT_EQ(ThreadMark::cellColor(0), ThreadColor::markLight);
    EXPECT_EQ(ThreadMark::cellColor(2), ThreadColor::accent);
    EXPECT_EQ(ThreadMark::cellColor(3), ThreadColor::danger);
    // The expected value is 4/3 cut to four decimals, hence the tolerance; the inset and the
    // radius are whole numbers and are compared as doubles.
    EXPECT_NEAR(ThreadMark::cell(20), 1.3333, 1e-3);
    EXPECT_DOUBLE_EQ(ThreadMark::inset(20), 4);
    EXPECT_DOUBLE_EQ(ThreadMark::cornerRadius(20), 6);
}

TEST(ThreadChip, RemoveButtonPaddingAndLabel) {
    int removed = 0;
    ThreadChip selection(QStringLiteral("character.cursor.ibeam"), QStringLiteral("Selection"), std::nullopt, true,
                         [&] { ++removed; });
    ASSERT_NE(selection.removeButton(), nullptr);
    EXPECT_EQ(selection.removeButton()->accessibleName(), "Remove selection");
    // The right margin depends on the remove button: 6 with one, 8 for the chip without one below.
    EXPECT_EQ(selection.layout()->contentsMargins().right(), 6);
    selection.show();
    QTest::mouseClick(selection.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);

    ThreadChip file(QStringLiteral("doc"), QStringLiteral("a.pdf"), QStringLiteral("12 KB"), false);
    EXPECT_EQ(file.removeButton(), nullptr);
    EXPECT_EQ(file.layout()->contentsMargins().right(), 8);
    EXPECT_EQ(ThreadChip::removeLabel("doc"), "Remove");

    // A thumbnail replaces the symbol.
    QImage picture(40, 20, QImage::Format_RGB32);
    // Removable with an empty action: the chip is built and inspected here, but its button is
    // never pressed.
    ThreadChip withThumbnail(QStringLiteral("photo"), QStringLiteral("p.png"), std::nullopt, true, {}, picture);
    EXPECT_EQ(withThumbnail.findChild<QWidget*>("chipSymbol"), nullptr);
    EXPECT_NE(withThumbnail.findChild<QWidget*>("chipThumbnail"), nullptr);
}

TEST(ThreadUserBubble, ShowsWhatItHasAndOffersCopyOnlyWithACopyAction) {
    ThreadUserBubble textOnly(QStringLiteral("Hello <b>there</b>"), {});
    EXPECT_TRUE(textOnly.bubble()->findChildren<QWidget*>("chip").empty());
    // The bubble is never shown in this test. words() asks for visibility relative to the bubble,
    // so it still answers for a window that is not on screen.
    ASSERT_NE(textOnly.words(), nullptr);
    EXPECT_EQ(textOnly.textLabel(), nullptr);  // drawn by the bubble until reached for
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Runs BubbleWords::enterEvent, which makes the label. From then on the label stays, so the
    // later set() has to update it rather than go back to drawing.
    QApplication::sendEvent(textOnly.words(), &enter);
    ASSERT_NE(textOnly.textLabel(), nullptr);
    EXPECT_TRUE(textOnly.textLabel()->text().contains("&lt;b&gt;"));  // the text is never markup
    EXPECT_EQ(textOnly.textLabel()->focusPolicy(), Qt::ClickFocus);   // selectable, not a Tab stop
    EXPECT_TRUE(textOnly.menuItems().isEmpty());

    // Words the body font does not draw itself, or that wrap, get the label at once; the size stays the label's.
    ThreadUserBubble wide(QString(QStringLiteral("word ")).repeated(200), {});
    // The 200 repeats make one line of 1000 characters, far wider than the 532 points (560 less 28
    // of padding) the words may take, so setWords makes the label in the constructor.
    EXPECT_NE(wide.textLabel(), nullptr);
    ThreadUserBubble foreign(QString::fromUtf8("你好"), {});
    // Both characters lie above U+0530, where drawable() gives up, so the label is made although
    // the words are short.
    EXPECT_NE(foreign.textLabel(), nullptr);
    ThreadUserBubble lines(QStringLiteral("one\ntwo"), {});
    // Taken while the words are still drawn: 21 points of vertical padding and two line heights.
    // The label made next must report the same height, or the bubble would jump when the pointer
    // comes over it.
    const int drawn = lines.heightForWidth(400);
    QApplication::sendEvent(lines.words(), &enter);
    ASSERT_NE(lines.textLabel(), nullptr);
    EXPECT_EQ(lines.heightForWidth(400), drawn);

    // Kept and shown again with other words and files.
    textOnly.set(QStringLiteral("Other"), {{QStringLiteral("c.md"), QStringLiteral("2 KB")}});
    // The label made by the enter event is kept and given the new text.
    EXPECT_TRUE(textOnly.textLabel()->text().contains("Other"));
    EXPECT_EQ(textOnly.bubble()->findChildren<QWidget*>("chip").size(), 1u);

    ThreadUserBubble filesOnly({}, {{QStringLiteral("a.pdf"), QStringLiteral("1 MB")}, {QStringLiteral("b.txt"), {}}},
                               [] {});
    EXPECT_EQ(filesOnly.bubble()->findChildren<QWidget*>("chip").size(), 2u);
    // Without text the words are hidden, so words() is null and textLabel() with it.
    EXPECT_EQ(filesOnly.textLabel(), nullptr);
    EXPECT_EQ(filesOnly.menuItems(), QStringList{"Copy"});
}

TEST(ThreadHeader, PlainTitleOrMenuAndTheSharingBinding) {
    ThreadHeader plain({QStringLiteral("A chat"), std::nullopt, false, false, {}, {}, {}});
    EXPECT_EQ(plain.titleMenuButton(), nullptr);
    EXPECT_EQ(plain.moreButton(), nullptr);
    EXPECT_EQ(plain.shareButton(), nullptr);
    EXPECT_EQ(plain.height(), 52);

    // Declared before the window, so it is destroyed after it: the header belongs to the window
    // and its callback writes here until it is gone.
    std::vector<bool> sharing;
    QWidget window;
    auto* header =
        new ThreadHeader({QStringLiteral("A chat with a title long enough to be cut off at the end of the bar"),
                          QStringLiteral("Safari"), true, true, [] { return new QLabel(QStringLiteral("share")); },
                          [](QMenu* menu) {
                              menu->addAction(QStringLiteral("Rename"));
                              menu->addAction(QStringLiteral("Pin"));
                          },
                          [&](bool shown) { sharing.push_back(shown); }},
                         &window);
    // Narrow on purpose, so that the long title cannot have its full width; the comparison with
    // sizeHint() below rests on this.
    header->resize(360, 52);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(header->titleMenuButton(), nullptr);
    ASSERT_NE(header->moreButton(), nullptr);
    EXPECT_EQ(header->titleMenuButton()->accessibleName(), "Rename or pin this chat");
    // The two actions are those the callback above adds to the menu it is handed.
    EXPECT_EQ(header->buildMenu()->actions().size(), 2);
    EXPECT_EQ(header->height(), 52);
    // A long title is cut to the room the bar leaves it.
    EXPECT_LT(header->titleView()->width(), header->titleView()->sizeHint().width());
    EXPECT_LE(header->titleMenuButton()->geometry().right(), header->width());

    QTest::mouseClick(header->shareButton(), Qt::LeftButton);
    QTest::mouseClick(header->shareButton(), Qt::LeftButton);  // sets, does not toggle
    EXPECT_TRUE(header->sharing());
    // Two clicks leave one entry: the second finds sharing already on and reports nothing.
    EXPECT_EQ(sharing, std::vector<bool>{true});
    header->setSharing(false);  // the creator's own change is not echoed
    EXPECT_FALSE(header->sharing());
    EXPECT_EQ(sharing, std::vector<bool>{true});
    header->setSharing(true);
    // Has to hold before the popover is used below.
    ASSERT_TRUE(header->sharing());
    // Dismissed by the platform: cleared and reported.
    header->sharePopover()->close();
    EXPECT_FALSE(header->sharing());
    // The first entry is from the click and the last from closing the popover; neither
    // setSharing() call in between added one.
    EXPECT_EQ(sharing, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace orvan

/*
 * Checks the code card and its Copy button through real widgets: the label's text, what a click
 * leaves on the clipboard, sideways scrolling, and when the button shows its focus ring. Most
 * cases size a card by hand, since no layout does it for them, then act on the button or scroll
 * area the card hands out. The clipboard and the window focus are shared by the whole application,
 * so the cases that use them first put them in a known state.
 */
#include "markdown/views/CodeCard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "markdown/views/AnswerTextBrowser.h"
#include "markdown/views/RingedPlainButton.h"

namespace orvan {
namespace {

TEST(CodeCard, LabelNamesTheLanguageInUpperCase) {
    EXPECT_EQ(CodeCard::labelText(std::string("python")), "PYTHON");
    EXPECT_EQ(CodeCard::labelText(std::string("")), "CODE");
    EXPECT_EQ(CodeCard::labelText(std::nullopt), "CODE");
}

TEST(CodeCard, CopyReplacesTheClipboardAndStaysCopied) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the data, so it is not deleted here. It holds both HTML and
    // text, so that a copy which replaced the text alone would show.
    auto* old = new QMimeData;
    old->setHtml(QStringLiteral("<b>old</b>"));
    old->setText(QStringLiteral("old"));
    clipboard->setMimeData(old);

    // The accent, tab, trailing spaces and final newline must all come back unchanged.
    const std::string content = "let a = \"\u00e9\"\n\tindented  \n";
    CodeCard card(std::string("swift"), content, MarkdownPalette::system());
    card.resize(300, card.heightForWidth(300));
    EXPECT_FALSE(card.copied());
    EXPECT_EQ(card.copyButton()->text(), "Copy");
    EXPECT_EQ(card.copyButton()->symbol(), "doc.on.doc");

    QTest::mouseClick(card.copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboard->text().toStdString(), content);
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());
    EXPECT_TRUE(card.copied());
    EXPECT_EQ(card.copyButton()->text(), "Copied");
    EXPECT_EQ(card.copyButton()->symbol(), "checkmark");
    QTest::mouseClick(card.copyButton(), Qt::LeftButton);  // again: copies again, stays "Copied"
    EXPECT_EQ(card.copyButton()->text(), "Copied");

    // A streamed update of the same card keeps its state; a new card starts over.
    card.setContent(content + "more\n");
    EXPECT_TRUE(card.copied());
    CodeCard other(std::nullopt, "x", MarkdownPalette::system());
    EXPECT_EQ(other.copyButton()->text(), "Copy");
}

TEST(CodeCard, LongLinesScrollSidewaysAndNeverWrap) {
    const std::string line(300, 'x');
    CodeCard card(std::nullopt, line + "\nshort", MarkdownPalette::system());
    card.resize(320, card.heightForWidth(320));
    card.show();
    // The scroll bar's range and the line count are read after the pending layout events have run.
    QApplication::processEvents();
    EXPECT_LE(card.width(), 320);
    EXPECT_GT(card.codeArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(card.codeText()->document()->lineCount(), 2);  // two lines, none wrapped
    // The scroll position survives new content.
    card.codeArea()->horizontalScrollBar()->setValue(120);
    // A third line is added and the long one stays, so position 120 is still within the range.
    card.setContent(line + "\nshort\nthird");
    EXPECT_EQ(card.codeArea()->horizontalScrollBar()->value(), 120);
    card.hide();
}

TEST(RingedPlainButton, OpacityAndFocusRing) {
    using Look = RingedPlainButtonStyle::Look;
    // With the second flag false the opacity is 0.5 whatever the first is; with it true, the first
    // lowers 1.0 to 0.75.
    EXPECT_EQ(RingedPlainButtonStyle::opacity(Look{false, true, false}), 1.0);
    EXPECT_EQ(RingedPlainButtonStyle::opacity(Look{true, true, false}), 0.75);
    EXPECT_EQ(RingedPlainButtonStyle::opacity(Look{false, false, false}), 0.5);
    EXPECT_EQ(RingedPlainButtonStyle::opacity(Look{true, false, true}), 0.5);

    QWidget window;
    auto* card = new CodeCard(std::nullopt, "x", MarkdownPalette::system(), &window);
    card->resize(300, 80);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    // Focus changes take effect in an active window, so the checks below would mean nothing
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus(Qt::OtherFocusReason);
    card->copyButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(card->copyButton()->ringShown());
    EXPECT_TRUE(card->copyButton()->look().focused);
    card->copyButton()->setFocus(Qt::MouseFocusReason);
    // The focus leaves the button first, so that the mouse focus below is a new arrival.
    other->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(card->copyButton()->ringShown());
    card->copyButton()->setFocus(Qt::MouseFocusReason);  // a click gives focus without the ring
    EXPECT_FALSE(card->copyButton()->ringShown());
}

}  // namespace
}  // namespace orvan

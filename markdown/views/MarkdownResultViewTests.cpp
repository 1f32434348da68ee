#include "markdown/views/MarkdownResultView.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "markdown/views/AnswerTextBrowser.h"
#include "markdown/views/CodeCard.h"

namespace orvan {
namespace {

class ResultViewTest : public ::testing::Test {
protected:
    std::unique_ptr<MarkdownResultView> makeView(std::optional<double> size = std::nullopt) {
        MarkdownRenderModel::Options options;
        options.loop = &loop;
        options.parser = &parser;
        auto view = std::make_unique<MarkdownResultView>(size, options);
        view->resize(480, 400);
        view->setLinkOpener([this](const std::string& url) { opened.push_back(url); });
        return view;
    }

    // Parses whatever waits and lets the pause between parses pass.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            parser.runUntilIdle();
            loop.runUntilIdle();
            loop.advance(seconds(0.1));
        }
    }

    static std::vector<QWidget*> widgetsOf(MarkdownResultView& view) { return view.blockWidgets(); }

    static QString textOf(QWidget* widget) {
        auto* text = dynamic_cast<AnswerTextBrowser*>(widget);
        return text != nullptr ? text->document()->toPlainText() : QString();
    }

    ManualClock clock;
    RunLoop loop{clock};
    RunLoop parser{clock};
    std::vector<std::string> opened;
};

TEST_F(ResultViewTest, EmptyUntilTheFirstParseThenOneWidgetPerSegment) {
    auto view = makeView();
    view->setSource("# Title\n\nText\n\n```js\nx\n```\n\n---\n\n![](a.png)\n");
    view->show();
    EXPECT_TRUE(widgetsOf(*view).empty());
    settle();
    const auto widgets = widgetsOf(*view);
    ASSERT_EQ(widgets.size(), 5u);
    EXPECT_EQ(textOf(widgets[0]), "Title");
    EXPECT_EQ(textOf(widgets[1]), "Text");
    EXPECT_EQ(widgets[2]->objectName(), "codeCard");
    EXPECT_EQ(static_cast<CodeCard*>(widgets[2])->content(), "x");
    EXPECT_EQ(widgets[3]->objectName(), "rule");
    EXPECT_EQ(widgets[4]->objectName(), "image");
    EXPECT_GT(view->heightForWidth(480), widgets[0]->height() + widgets[1]->height());
}

TEST_F(ResultViewTest, StreamedDeltasTouchOnlyTheBlocksThatChanged) {
    auto view = makeView();
    view->show();
    const std::string head = "# Title\n\nFirst paragraph stays.\n\n```python\nprint(1)\n";
    view->setSource(head);
    settle();
    auto before = widgetsOf(*view);
    ASSERT_EQ(before.size(), 3u);
    auto* card = static_cast<CodeCard*>(before[2]);
    card->copy();
    card->resize(120, card->height());

    // A selection in the first paragraph survives the next deltas.
    auto* first = static_cast<AnswerTextBrowser*>(before[1]);
    QTextCursor selection(first->document());
    selection.setPosition(0);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    first->setTextCursor(selection);

    const int made = view->widgetsMade();
    std::string text = head;
    for (int i = 0; i < 20; ++i) {
        text += "print(" + std::to_string(i) + ")\n";
        view->setSource(text);
        settle();
    }
    auto after = widgetsOf(*view);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after, before);              // the same widgets
    EXPECT_EQ(view->widgetsMade(), made);  // none made anew
    EXPECT_TRUE(card->copied());           // the card kept its state
    EXPECT_NE(card->content().find("print(19)"), std::string::npos);
    EXPECT_EQ(first->textCursor().selectedText(), "First");

    // A new block appends one widget; the earlier ones stay.
    text += "```\n\nAfter the code.\n";
    view->setSource(text);
    settle();
    after = widgetsOf(*view);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(std::vector<QWidget*>(after.begin(), after.begin() + 3), before);
    EXPECT_EQ(view->widgetsMade(), made + 1);
}

// Heights are kept per width; a streamed delta (the same block growing), a shrink and a restyle must never be
// answered with a height measured for the old content.
TEST_F(ResultViewTest, MeasuredHeightsFollowTheContent) {
    auto view = makeView();
    view->show();
    view->setSource("Short.");
    settle();
    const int shortNarrow = view->heightForWidth(200);
    const int shortWide = view->heightForWidth(480);
    EXPECT_EQ(view->heightForWidth(200), shortNarrow);

    std::string longer = "Short.";
    for (int i = 0; i < 40; ++i) longer += " more words in the same paragraph";
    view->setSource(longer);
    settle();
    ASSERT_EQ(widgetsOf(*view).size(), 1u);
    const int longNarrow = view->heightForWidth(200);
    const int longWide = view->heightForWidth(480);
    EXPECT_GT(longNarrow, shortNarrow);
    EXPECT_GT(longWide, shortWide);
    EXPECT_GT(longNarrow, longWide);

    view->setSource(longer + "\n\n```\ncode\n```\n");
    settle();
    EXPECT_GT(view->heightForWidth(200), longNarrow);

    view->setSource("Short.");
    settle();
    EXPECT_EQ(view->heightForWidth(200), shortNarrow);
    EXPECT_EQ(view->heightForWidth(480), shortWide);
}

TEST_F(ResultViewTest, BeforeItsFirstTreeTheTextStandsAtAboutItsHeight) {
    auto view = makeView();
    std::string longer = "Short.";
    for (int i = 0; i < 40; ++i) longer += " more words in the same paragraph";
    view->setSource(longer + "\n\nA second paragraph.");
    view->show();
    const int pendingNarrow = view->heightForWidth(200);
    EXPECT_GT(pendingNarrow, view->heightForWidth(480));
    settle();
    const int laidOut = view->heightForWidth(200);
    EXPECT_GT(pendingNarrow, laidOut / 2);
    EXPECT_LT(pendingNarrow, laidOut * 2);

    // A text with nothing to show has no height once it is read.
    view->setSource(" \n\n ");
    settle();
    EXPECT_EQ(view->heightForWidth(480), 0);
}

TEST_F(ResultViewTest, ReplacedTextClearsAndRebuilds) {
    auto view = makeView();
    view->show();
    view->setSource("An answer");
    settle();
    ASSERT_EQ(widgetsOf(*view).size(), 1u);
    view->setSource("Regenerated");
    EXPECT_TRUE(widgetsOf(*view).empty());  // cleared at once
    settle();
    ASSERT_EQ(widgetsOf(*view).size(), 1u);
    EXPECT_EQ(textOf(widgetsOf(*view)[0]), "Regenerated");
}

TEST_F(ResultViewTest, SizesAndLinks) {
    auto view = makeView(13);
    view->show();
    view->setSource(
        "# Head\n\nBody `code` [web](https://example.com) [file](file:///etc/passwd) "
        "[js](javascript:alert(1)) [mail](mailto:a@b.example) "
        "[more](mailto:a@b.example?cc=c@d.example&Subject=Hi&ATTACH=/etc/passwd&body=Yo&bcc=e@f.example)\n");
    settle();
    const auto widgets = widgetsOf(*view);
    ASSERT_EQ(widgets.size(), 2u);
    auto fontAt = [](QWidget* widget, const QString& needle) {
        QTextDocument* document = static_cast<AnswerTextBrowser*>(widget)->document();
        QTextCursor found = document->find(needle);
        return found.charFormat().font();
    };
    const double bodyPixels = fontAt(widgets[1], "Body").pointSizeF();
    const double headPixels = fontAt(widgets[0], "Head").pointSizeF();
    const double codePixels = fontAt(widgets[1], "code").pointSizeF();
    EXPECT_NEAR(headPixels / bodyPixels, 21.0 / 13.0, 0.01);  // headings keep their own size
    EXPECT_NEAR(codePixels / bodyPixels, 0.92, 0.01);

    auto* body = static_cast<AnswerTextBrowser*>(widgets[1]);
    for (const char* url : {"https://example.com", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example",
                            "mailto:a@b.example?%61ttach=/etc/passwd&subject=Hi"}) {
        body->activateLink(QString::fromUtf8(url));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com", "mailto:a%40b.example",
                                                "mailto:a%40b.example?subject=Hi"}));
    // A mail link in the text holds only its address, subject and body.
    EXPECT_EQ(body->document()->find("more").charFormat().anchorHref().toStdString(),
              "mailto:a%40b.example?Subject=Hi&body=Yo");
    // Refused links are not links in the text at all.
    QTextCursor refused = body->document()->find("file");
    EXPECT_FALSE(refused.charFormat().isAnchor());
    EXPECT_TRUE(body->document()->find("web").charFormat().isAnchor());
}

// A new body size (the reading text size changed) sets the blocks already shown again at once (headings keep their
// own size), and the column's height follows.
TEST_F(ResultViewTest, ANewBodySizeSetsTheShownBlocksAgain) {
    auto view = makeView(15);
    view->show();
    view->setSource("# Head\n\nBody `code`, and a few more words to take some room.\n");
    settle();
    const auto widgets = widgetsOf(*view);
    ASSERT_EQ(widgets.size(), 2u);
    const auto pointsOf = [&](QWidget* widget, const QString& needle) {
        return static_cast<AnswerTextBrowser*>(widget)->document()->find(needle).charFormat().font().pointSizeF();
    };
    const double body = pointsOf(widgets[1], "Body");
    const double head = pointsOf(widgets[0], "Head");
    const int tall = view->heightForWidth(480);

    view->setBodySize(17);
    EXPECT_EQ(widgetsOf(*view), widgets) << "the same blocks, set again";
    EXPECT_NEAR(pointsOf(widgets[1], "Body") / body, 17.0 / 15.0, 0.01);
    EXPECT_DOUBLE_EQ(pointsOf(widgets[0], "Head"), head) << "headings keep their own size";
    EXPECT_GT(view->heightForWidth(480), tall);
    view->setBodySize(13);
    EXPECT_NEAR(pointsOf(widgets[1], "Body") / body, 13.0 / 15.0, 0.01);
    EXPECT_LT(view->heightForWidth(480), tall);
}

// In a scroll area a long answer builds only the blocks in and near the viewport; scrolling builds the ones it
// brings near, a streamed change reaches blocks built or not, and asking for the widgets builds them all.
TEST_F(ResultViewTest, InAScrollAreaOnlyBlocksNearTheViewportAreBuilt) {
    std::string source;
    for (int i = 0; i < 120; ++i) {
        source += "Paragraph " + std::to_string(i) + " with enough words to wrap once or twice at this width, " +
                  "and a [link](https://example.com/" + std::to_string(i) + ").\n\n";
        if (i % 10 == 9) source += "```\nline one\nline two\n```\n\n";
    }
    // As in a thread: the view in a column laid out at the area's width, as tall as its blocks.
    QScrollArea area;
    area.resize(500, 300);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = makeView().release();
    column->addWidget(view);
    area.setWidget(content);
    area.show();
    view->setSource(source);
    settle();
    QApplication::processEvents();
    const int blocks = view->blockCount();
    ASSERT_EQ(blocks, 132);
    const std::size_t early = view->builtWidgets().size();
    EXPECT_GT(early, 3u);
    EXPECT_LT(early, 40u);
    const QRect top(0, 0, view->width(), area.viewport()->height());
    EXPECT_TRUE(view->builtWithin(top));

    // The end of the answer: built on the scroll, before a paint (true heights replace the estimates, so the
    // end moves until the area has laid the column out again); the top stays built.
    QScrollBar* bar = area.verticalScrollBar();
    for (int i = 0; i < 20; ++i) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
        if (bar->value() == bar->maximum() && view->height() == view->heightForWidth(view->width())) break;
    }
    ASSERT_EQ(view->height(), view->heightForWidth(view->width()));
    const QRect end(view->mapFrom(area.viewport(), QPoint(0, 0)), area.viewport()->size());
    EXPECT_TRUE(view->builtWithin(end));
    const auto built = view->builtWidgets();
    EXPECT_LT(built.size(), 80u);
    EXPECT_EQ(textOf(built.front()), "Paragraph 0 with enough words to wrap once or twice at this width, and a link.");
    ASSERT_EQ(built.back()->objectName(), "codeCard");
    QWidget* last = built[built.size() - 2];
    EXPECT_TRUE(textOf(last).startsWith("Paragraph 119"));

    // Links work in a block built later.
    static_cast<AnswerTextBrowser*>(last)->activateLink("https://example.com/119");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/119"});

    // A change reaches the blocks not built: they show it once built.
    std::string changed = source;
    changed.replace(changed.find("Paragraph 60 "), 13, "Changed 60 ");
    const int made = view->widgetsMade();
    view->setSource(changed);
    settle();
    const auto all = widgetsOf(*view);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(blocks));
    EXPECT_TRUE(textOf(all[66]).startsWith("Changed 60"));  // six code cards come before it
    EXPECT_EQ(view->widgetsMade() - made, blocks);          // each block made once
    // Built, the column measures every block as laid out: no estimate is left.
    QApplication::processEvents();
    int bottom = 0;
    for (QWidget* widget : all) bottom = std::max(bottom, widget->geometry().bottom() + 1);
    EXPECT_EQ(view->heightForWidth(view->width()), bottom);
}

// Tab and Backtab walk the blocks in reading order, building those not built yet, and leave the answer for what
// comes after it; blocks built out of order (the end first) do not change that order.
// A drag that starts in one paragraph and ends in another selects everything between, code blocks included, in
// reading order whichever way it goes; the copy key copies it all, and a new press starts afresh.
TEST_F(ResultViewTest, ADragSelectsAcrossBlocksAndCopiesThemTogether) {
    auto view = makeView();
    view->setSource("First paragraph.\n\nSecond one.\n\n```\nlet x = 1\n```\n\nThird part.\n\nFourth.\n");
    view->show();
    settle();
    const auto widgets = widgetsOf(*view);
    ASSERT_EQ(widgets.size(), 5u);
    auto* first = static_cast<AnswerTextBrowser*>(widgets[0]);
    auto* second = static_cast<AnswerTextBrowser*>(widgets[1]);
    auto* third = static_cast<AnswerTextBrowser*>(widgets[3]);
    auto* fourth = static_cast<AnswerTextBrowser*>(widgets[4]);
    // Points inside a block: before its first letter, and after its last.
    auto start = [](AnswerTextBrowser*) { return QPoint(0, 4); };
    auto end = [](AnswerTextBrowser* text) { return QPoint(text->viewport()->width() - 2, 4); };
    auto drag = [&](AnswerTextBrowser* from, QPoint at, AnswerTextBrowser* to, QPoint target) {
        QTest::mousePress(from->viewport(), Qt::LeftButton, {}, at);
        // Moves go to the block the drag began in, as the pointer grab does.
        for (QPoint step : {from->viewport()->mapFromGlobal(to->viewport()->mapToGlobal(target)) / 2,
                            from->viewport()->mapFromGlobal(to->viewport()->mapToGlobal(target))}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(step), QPointF(from->viewport()->mapToGlobal(step)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(from->viewport(), &move);
        }
        QTest::mouseRelease(from->viewport(), Qt::LeftButton, {},
                            from->viewport()->mapFromGlobal(to->viewport()->mapToGlobal(target)));
    };
    const QString across = "First paragraph.\n\nSecond one.\n\nlet x = 1\n\nThird part.";

    drag(first, start(first), third, end(third));
    EXPECT_EQ(view->selectedText(), across);
    EXPECT_FALSE(fourth->textCursor().hasSelection());
    QApplication::clipboard()->clear();
    QTest::keySequence(first, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), across);

    // Upwards, from the end of the third paragraph to the start of the first: the same text.
    drag(third, end(third), first, start(first));
    EXPECT_EQ(view->selectedText(), across);

    // Back within one block: the others let go, and only that block's selection is copied.
    QTest::mouseClick(second->viewport(), Qt::LeftButton, {}, start(second));
    EXPECT_EQ(view->selectedText(), "");
    EXPECT_FALSE(first->textCursor().hasSelection());
    EXPECT_FALSE(third->textCursor().hasSelection());
    drag(second, start(second), second, end(second));
    EXPECT_EQ(view->selectedText(), "Second one.");
}

TEST_F(ResultViewTest, TabWalksTheBlocksInReadingOrder) {
    std::string source;
    for (int i = 0; i < 12; ++i) {
        source += "Paragraph " + std::to_string(i) + " [link](https://example.com/" + std::to_string(i) + ").\n\n";
        if (i == 5) source += "```\ncode\n```\n\n";
    }
    QScrollArea area;
    area.resize(400, 120);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* before = new QPushButton("Before", content);
    column->addWidget(before);
    auto* view = makeView().release();
    column->addWidget(view);
    auto* after = new QPushButton("After", content);
    column->addWidget(after);
    area.setWidget(content);
    area.show();
    QApplication::setActiveWindow(&area);
    view->setSource(source);
    settle();
    QApplication::processEvents();
    // The end is built first, then the top.
    QScrollBar* bar = area.verticalScrollBar();
    for (int i = 0; i < 10; ++i) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    bar->setValue(0);
    QApplication::processEvents();
    ASSERT_LT(view->builtWidgets().size(), 13u);

    auto blockOf = [&](QWidget* widget) {
        const auto built = view->builtWidgets();
        for (std::size_t i = 0; i < built.size(); ++i) {
            if (built[i] == widget || built[i]->isAncestorOf(widget))
                return textOf(built[i]).isEmpty() ? QString("code") : textOf(built[i]);
        }
        return QString();
    };
    auto walk = [&](Qt::Key key) {
        QStringList seen;
        for (int i = 0; i < 100; ++i) {
            QWidget* focus = QApplication::focusWidget();
            const QString block = focus ? blockOf(focus) : QString();
            if (block.isEmpty()) break;
            if (seen.isEmpty() || seen.back() != block) seen << block;
            QTest::keyClick(focus, key);
        }
        return seen;
    };
    view->builtWidgets().front()->setFocus(Qt::TabFocusReason);
    const QStringList forward = walk(Qt::Key_Tab);
    ASSERT_EQ(forward.size(), 13);
    EXPECT_EQ(forward[0], "Paragraph 0 link.");
    EXPECT_EQ(forward[6], "code");
    EXPECT_EQ(forward[12], "Paragraph 11 link.");
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(view->builtWidgets().size(), 13u);

    view->builtWidgets().back()->setFocus(Qt::BacktabFocusReason);
    QStringList backward = walk(Qt::Key_Backtab);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

TEST_F(ResultViewTest, HidingStopsTheModel) {
    auto view = makeView();
    view->show();
    view->setSource("text");
    loop.runUntilIdle();
    EXPECT_TRUE(view->renderer().looping());
    view->hide();
    EXPECT_FALSE(view->renderer().looping());
    settle();
    EXPECT_TRUE(widgetsOf(*view).empty());
    view->show();  // comes back: parses again
    settle();
    EXPECT_EQ(widgetsOf(*view).size(), 1u);
}

TEST_F(ResultViewTest, BadInputRenders) {
    std::string wide = "|";
    std::string rule = "|";
    std::string row = "|";
    for (int i = 0; i < 1'000; ++i) {
        wide += " c" + std::to_string(i) + " |";
        rule += "---|";
        row += " " + std::to_string(i) + " |";
    }
    const std::string sources[] = {
        wide + "\n" + rule + "\n" + row + "\n",
        std::string(10'000, '>') + " deep\n\n" + std::string(5'000, '-') + "\n",
        "```\nnever closed\n\n# inside\n",
        "bad \xff\xfe bytes\n",
    };
    for (const std::string& source : sources) {
        auto view = makeView();
        view->show();
        view->setSource(source);
        settle();
        EXPECT_FALSE(widgetsOf(*view).empty());
        EXPECT_GT(view->heightForWidth(480), 0);
    }
}

}  // namespace
}  // namespace orvan

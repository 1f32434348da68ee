/*
 * Checks when the answer view renders and what survives a render, without real time or a real
 * mouse. The fixture drives a RunLoop from a manual clock, so throttled and postponed renders run
 * only when a test advances the loop. The drag state comes from a flag, and opened links are
 * collected in a list instead of reaching the desktop. The tests then compare the render count,
 * the document's plain text, the selection and the measured sizes.
 */
#include "markdown/views/AnswerTextView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/async/Clock.h"
#include "ui/design/PaletteQt.h"

namespace orvan {
namespace {

class AnswerTextViewTest : public ::testing::Test {
protected:
    std::unique_ptr<AnswerTextView> makeView() {
        auto view = std::make_unique<AnswerTextView>(&loop);
        // The probe reads the flag at each call, so a test can start and end a drag after the view
        // is made.
        view->setDragProbe([this] { return dragging; });
        view->setLinkOpener([this](const std::string& url) { opened.push_back(url); });
        return view;
    }
    static std::string shown(const AnswerTextView& view) { return view.document()->toPlainText().toStdString(); }

    ManualClock clock;
    // Members are constructed in the order they are declared, so the clock has to come before the
    // loop that is built on it.
    RunLoop loop{clock};
    bool dragging = false;
    std::vector<std::string> opened;
};

TEST_F(AnswerTextViewTest, FirstUpdateRendersAtOnceAndAPaletteAloneIsNoChange) {
    auto view = makeView();
    EXPECT_EQ(view->accessibleName(), "Answer");
    view->update("**Hello**", 15, MarkdownPalette::system());
    EXPECT_EQ(view->renders(), 1);
    EXPECT_EQ(shown(*view), "Hello");
    // Goes past the throttle, so that only the unchanged text and size can be the reason for no
    // second render.
    loop.advance(seconds(1));
    view->update("**Hello**", 15, MarkdownPalette::designSystem());
    loop.advance(seconds(1));
    EXPECT_EQ(view->renders(), 1);
    EXPECT_EQ(view->palette(), MarkdownPalette::designSystem());     // used by the next render
    view->update("**Hello**", 13, MarkdownPalette::designSystem());  // a new size is a change
    EXPECT_EQ(view->renders(), 2);
}

TEST_F(AnswerTextViewTest, AnAppearanceChangeRendersAtOnce) {
    auto view = makeView();
    ui::setAppearance(view.get(), Appearance::light);
    view->update("`code`", 15, MarkdownPalette::system());
    const QColor light = view->document()->find("code").charFormat().background().color();
    view->update("`code` more", 15, MarkdownPalette::system());  // within the throttle: waits
    const int renders = view->renders();
    // Setting the appearance renders nothing by itself here; the grab paints the widget, and its
    // paintEvent finds the difference. The loop is not advanced, so the queued render cannot be
    // the one counted.
    ui::setAppearance(view.get(), Appearance::dark);
    (void)view->grab();
    EXPECT_EQ(view->renders(), renders + 1);
    EXPECT_NE(view->document()->find("code").charFormat().background().color(), light);
}

TEST_F(AnswerTextViewTest, UpdatesAreThrottledAndTheLastTextAlwaysShows) {
    auto view = makeView();
    std::string text;
    for (int i = 0; i < 50; ++i) {  // every 20 ms for one second
        text += "word" + std::to_string(i) + " ";
        view->update(text, 15, MarkdownPalette::system());
        loop.advance(seconds(0.02));
    }
    loop.advance(seconds(0.2));
    // One second of updates at one render per 0.1 s gives about 10. The bounds leave one to either
    // side for where the 20 ms steps fall against the throttle.
    EXPECT_GE(view->renders(), 9);
    EXPECT_LE(view->renders(), 11);
    EXPECT_FALSE(view->scheduled());
    // The text ends in a space, which the shown paragraph does not keep.
    std::string expected = text;
    expected.pop_back();
    EXPECT_EQ(shown(*view), expected);
}

TEST_F(AnswerTextViewTest, ADragPostponesTheRenderAndTheSelectionSurvives) {
    auto view = makeView();
    view->update("Alpha beta gamma delta", 15, MarkdownPalette::system());
    QTextCursor selection(view->document());
    // Positions 6 to 10 enclose "beta", since "Alpha " takes 0 to 5.
    selection.setPosition(6);
    selection.setPosition(10, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);

    dragging = true;
    loop.advance(seconds(1));
    // A second has passed since the first render, so update() calls render() directly; it finds
    // the drag and sets deferred() rather than scheduled().
    view->update("Alpha beta gamma delta epsilon", 15, MarkdownPalette::system());
    EXPECT_TRUE(view->deferred());
    loop.advance(seconds(0.5));  // still dragging: still postponed
    EXPECT_EQ(shown(*view), "Alpha beta gamma delta");
    dragging = false;
    // Rechecks are 0.12 s apart, so one falls within this step wherever the last one was.
    loop.advance(seconds(0.12));
    EXPECT_FALSE(view->deferred());
    EXPECT_EQ(shown(*view), "Alpha beta gamma delta epsilon");
    EXPECT_EQ(view->textCursor().selectedText(), "beta");
}

TEST_F(AnswerTextViewTest, SelectionPastTheNewEndIsCutOrDropped) {
    auto view = makeView();
    view->update("0123456789", 15, MarkdownPalette::system());
    QTextCursor selection(view->document());
    selection.setPosition(4);
    selection.setPosition(9, QTextCursor::KeepAnchor);
    view->setTextCursor(selection);
    loop.advance(seconds(1));
    view->update("0123456", 15, MarkdownPalette::system());
    // The selection ran from 4 to 9 and the new text ends at 7, which leaves 4 to 7.
    EXPECT_EQ(view->textCursor().selectedText(), "456");

    loop.advance(seconds(1));
    view->update("01", 15, MarkdownPalette::system());
    // The selection now starts at 4, past the new end at 2, so nothing is restored.
    EXPECT_FALSE(view->textCursor().hasSelection());
}

TEST_F(AnswerTextViewTest, SizeThatFits) {
    auto view = makeView();
    view->update("Some words that wrap when the width is small enough to make them wrap.", 15,
                 MarkdownPalette::system());
    const double infinity = std::numeric_limits<double>::infinity();
    // An absent, zero or infinite width falls back to the larger of the view's own width and 320.
    // The view starts at 320; after the resize below, its 500 wins.
    for (std::optional<double> proposed :
         {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{infinity}}) {
        EXPECT_EQ(view->sizeThatFits(proposed).width(), 320);
    }
    view->resize(500, 40);
    EXPECT_EQ(view->sizeThatFits(std::nullopt).width(), 500);
    EXPECT_EQ(view->sizeThatFits(120.0).width(), 120);
    EXPECT_GT(view->sizeThatFits(120.0).height(), view->sizeThatFits(500.0).height());
}

TEST_F(AnswerTextViewTest, MenuAndLinks) {
    auto view = makeView();
    view->update("[web](https://example.com) and [file](file:///etc/passwd)", 15, MarkdownPalette::system());
    QTextCursor all(view->document());
    all.select(QTextCursor::Document);
    view->setTextCursor(all);
    // The caller owns the menu, and it is never popped up here, so the pointer has to free it.
    std::unique_ptr<QMenu> menu(view->contextMenu(QPoint(1, 1)));
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions()) names << action->objectName();
    EXPECT_TRUE(names.contains("edit-copy"));
    EXPECT_FALSE(names.contains("edit-cut"));
    EXPECT_FALSE(names.contains("edit-paste"));

    view->activateLink("file:///etc/passwd");
    view->activateLink("https://example.com");
    // Both links were activated, but only the one the link policy accepts reached the opener.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com"});
    // The link is shown in the palette's link colour, without an underline.
    const QTextCharFormat link = view->document()->find("web").charFormat();
    EXPECT_TRUE(link.isAnchor());
    EXPECT_FALSE(link.fontUnderline());
}

TEST_F(AnswerTextViewTest, AbsentSourceIsEmptyAndBadInputRenders) {
    auto view = makeView();
    // No update() came first, so there is no stored source and render() uses an empty string.
    view->render();
    EXPECT_EQ(shown(*view), "");
    std::string deep;
    for (int i = 0; i < 10'000; ++i) deep += "> ";
    deep += "deep\n";
    // Ten thousand nested quotes, a code fence that never closes, and invalid UTF-8: 0xc3 begins a
    // two-byte sequence, but 0x28 cannot continue one. Each must still give some text and a
    // height.
    for (const std::string& source : {deep, std::string("```\nunclosed"), std::string("\xc3\x28 bad")}) {
        // Lets the throttle run out, so that each source is rendered inside update() and can be
        // checked straight after.
        loop.advance(seconds(1));
        view->update(source, 15, MarkdownPalette::system());
        EXPECT_FALSE(shown(*view).empty());
        EXPECT_GT(view->height(320), 0);
    }
}

}  // namespace
}  // namespace orvan

// snap_markdown_answersnapshots <folder> [name...]: renders answers with every kind of block through the parsed
// answer view and the selectable answer text, and code cards in their states, dark and light, into
// <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <string>
#include <vector>

#include "base/async/RunLoop.h"
#include "markdown/model/MarkdownPalette.h"
#include "markdown/views/AnswerTextView.h"
#include "markdown/views/CodeCard.h"
#include "markdown/views/MarkdownResultView.h"
#include "markdown/views/RingedPlainButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"

namespace orvan {
namespace {

// The raw string keeps quotes, backticks and line ends as written, and its lines start at the
// margin because indentation has meaning in Markdown. The two spaces that end "A hard break
// follows" make the hard break, so trimming trailing blanks here would lose it. The file: link is
// one that isOpenableLink() refuses, next to an https link that it accepts.
const char* const answer = R"(# Planning the release

The build is **green** on every platform, with *one* flaky test and a `timeout` of 30 s. See the
[release notes](https://example.com/notes) or [a local file](file:///etc/hosts); ~~old plan~~ dropped.
A hard break follows  
on this line.

## Steps

1. Tag the commit
2. Build the packages
   - amd64 and arm64
   - with `--release`
     - signed
3. Publish

- [x] Changelog written
- [ ] Announcement sent

### A quote

> Ship small, ship often. The longer a branch lives, the harder it lands.
>
> — the team

```python
def greet(name: str) -> str:
    return f"Hello, {name}! This line is long enough that it has to scroll sideways inside the card."
```

| Platform | Status | Notes |
|---|---|---|
| Linux | passing | `ctest` green |
| macOS | passing | none |
| Windows | flaky | one test |
| BSD | untested | — |

---

#### Images

![A chart of the build times](https://example.com/chart.png)

Inline ![icon](https://example.com/i.png) image in text.
)";

// Both loops are run by hand on the calling thread, which lets resultView() decide when parsing
// and display take their turns.
struct Loops {
    RunLoop loop;
    RunLoop parser;
};

QImage resultView(Appearance appearance, const std::string& source, int width) {
    // Declared before the window so that it is destroyed after it: the options give the view raw
    // pointers to these loops.
    Loops loops;
    MarkdownRenderModel::Options options;
    options.loop = &loops.loop;
    options.parser = &loops.parser;
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
    window.setPalette(p);
    auto* view = new MarkdownResultView(std::nullopt, options, &window);
    view->setSource(source);
    view->move(16, 16);
    // The height of 100 is provisional; the real one is known only once the content has been
    // parsed and laid out.
    view->resize(width, 100);
    window.resize(width + 32, 100);
    window.show();
    // The main loop runs first to pass on pending work, then the parser loop, then the main loop
    // again to take in the result. Repeating the round lets work that a result sets off settle
    // before the height is measured.
    for (int i = 0; i < 3; ++i) {
        loops.loop.runUntilIdle();
        loops.parser.runUntilIdle();
        loops.loop.runUntilIdle();
    }
    const int height = view->heightForWidth(width);
    view->resize(width, height);
    // The view sits at (16, 16), so 32 more on each side length leaves an even margin: a width of
    // 560 gives a window of 592.
    window.resize(width + 32, height + 32);
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

// Needs no parser loop and runs no RunLoop itself: the view is measured straight after update().
// The window takes its size from what sizeThatFits() returns, which need not be the full width
// asked for.
QImage answerText(Appearance appearance, const std::string& source, int width) {
    RunLoop loop;
    QWidget window;
    ui::setAppearance(&window, appearance);
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
    window.setPalette(p);
    auto* view = new AnswerTextView(&loop, &window);
    view->update(source, 15, MarkdownPalette::current());
    const QSize size = view->sizeThatFits(width);
    view->setGeometry(16, 16, size.width(), size.height());
    window.resize(size.width() + 32, size.height() + 32);
    window.show();
    QApplication::processEvents();
    QImage image = window.grab().toImage();
    window.hide();
    return image;
}

// Draws the card once per state and joins the pictures in a row: as first shown, after a copy,
// with the copy button focused, and scrolled sideways.
QImage cards(Appearance appearance) {
    std::vector<QImage> images;
    // Each call builds a new window and card, so no state carries over from one picture to the
    // next. prepare runs after show(), because focus needs a visible window, and before the events
    // are processed, so that its changes are in the grab.
    auto render = [&](auto prepare) {
        QWidget window;
        ui::setAppearance(&window, appearance);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, ui::color(OrvanColor::background, appearance));
        window.setPalette(p);
        auto* card = new CodeCard(std::string("swift"),
                                  "let answer = 42\nprint(\"The answer is \\(answer), and this line runs on and on\")",
                                  MarkdownPalette::current(), &window);
        // This copier drops the text it is given, so drawing the copied state does not write the
        // snippet anywhere from here.
        card->setCopier([](const std::string&) {});
        card->setGeometry(16, 16, 360, card->heightForWidth(360));
        window.resize(392, card->height() + 32);
        window.show();
        prepare(*card);
        QApplication::processEvents();
        images.push_back(window.grab().toImage());
        window.hide();
    };
    render([](CodeCard&) {});
    render([](CodeCard& card) { card.copy(); });
    render([](CodeCard& card) {
        // The focus is first put on another widget so that the button really gains it afterwards,
        // with Tab as the reason, as from the keyboard. A child added to a window already on
        // screen stays hidden until shown, and a hidden widget cannot take the focus.
        auto* elsewhere = new QWidget(card.window());
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->show();
        card.window()->activateWindow();
        // If the window does not become active in time, the card is still drawn, only without this
        // focus change.
        if (!QTest::qWaitForWindowActive(card.window())) return;
        elsewhere->setFocus(Qt::OtherFocusReason);
        card.copyButton()->setFocus(Qt::TabFocusReason);
    });
    // The scroll bar limits the value to its range, so a shorter line would just be scrolled to
    // its end.
    render([](CodeCard& card) { card.codeArea()->horizontalScrollBar()->setValue(200); });
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_markdown_answersnapshots", [] {
        // Has to happen before a view is drawn, since answerText() and cards() read
        // MarkdownPalette::current(). The list below only holds functions, which render when they
        // are called with an appearance.
        MarkdownPalette::setCurrent(MarkdownPalette::designSystem());
        return std::vector<ui::SnapshotView>{
            {"markdown-result", [](Appearance a) { return resultView(a, answer, 560); }},
            {"markdown-result-narrow", [](Appearance a) { return resultView(a, answer, 320); }},
            {"markdown-selectable", [](Appearance a) { return answerText(a, answer, 560); }},
            {"markdown-code-cards", cards},
        };
    });
}

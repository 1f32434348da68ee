/*
 * Lays out and draws a sample answer off screen, once for each text size, so that this work is
 * done before a real answer needs it. A request is either carried out at once or put off to the
 * event loop, and two sets of sizes keep the same work from being queued or done twice. The drawn
 * image is thrown away; only the side effects of layout and drawing count. The sets have no lock
 * and widgets are used, so all of it belongs on the main thread.
 */
#include "chat/answers/AnswerTextPrimer.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>
#include <set>

#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/model/MarkdownPalette.h"
#include "markdown/model/MarkdownSegments.h"
#include "markdown/model/MarkdownTree.h"
#include "markdown/views/AnswerTextBrowser.h"
#include "markdown/views/CodeCard.h"
#include "markdown/views/MarkdownResultView.h"

namespace orvan {

namespace {

constexpr int kWidth = 640;

// Every style an answer's text takes, each over the letters, digits and signs most answers are made of.
constexpr const char* kSample =
    "# The quick brown fox jumps over the lazy dog\n\n"
    "## THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\n\n"
    "The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG, "
    "0123456789 (\"it's\" - a; b: c! d? e/f & g+h=i% [1] #2 @3 $4 *5 <6> {7} |8| ~9 ^0 _x_ `y`). "
    "**The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789.** "
    "*The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789.* "
    "`The quick brown fox jumps over the lazy dog. THE QUICK BROWN FOX 0123456789 (){}[]<>=+-*/;:,.'\"` "
    "[The quick brown fox jumps over the lazy dog 0123456789](https://example.com/a?b=c)\n\n"
    "- The quick brown fox jumps over the lazy dog\n"
    "1. THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\n\n"
    "> The quick brown fox jumps over the lazy dog 0123456789\n\n"
    "```python\n"
    "def the_quick(brown, fox=0123456789):\n"
    "    return [JUMPS.over(the, lazy_dog) for _ in {}; \"'\" # <>!?%&|~^`@$\\\n"
    "```\n\n"
    "---\n";

// Sizes are compared exactly: 14 and 14.5 are two entries, each primed on its own.
std::set<double>& primed() {
    static std::set<double> sizes;
    return sizes;
}

std::set<double>& waiting() {
    static std::set<double> sizes;
    return sizes;
}

}  // namespace

void AnswerTextPrimer::primeSoon(double size) {
    // The order of the tests matters: a primed size is not put into the waiting set, and a failed
    // insert means a timer is already pending. Two calls with 14 in a row start one timer.
    if (primed().contains(size) || !waiting().insert(size).second) return;
    // A zero timeout runs once control is back in the event loop, so the caller is not held up.
    QTimer::singleShot(0, [size] {
        waiting().erase(size);
        // The size may have been primed directly since the timer was set; prime then returns false
        // and does nothing.
        prime(size);
    });
}

bool AnswerTextPrimer::prime(double size) {
    // Marked before the work starts, so a repeated call returns at once.
    if (!primed().insert(size).second) return false;
    const AnswerTheme theme = answerTheme(MarkdownPalette::current());
    const std::shared_ptr<const MarkdownTree> tree = MarkdownParser::parse(kSample);
    // Widgets made without a parent and never shown: laid out at an answer's width and drawn into an image, as
    // the answer view's own blocks are laid out and drawn.
    QImage image(kWidth, 400, QImage::Format_ARGB32_Premultiplied);
    auto text = std::make_unique<AnswerTextBrowser>();
    text->setQuoteBarRadius(theme.quoteBarRadius);
    // The height is only a placeholder; the real one follows from the width once a text is set.
    text->resize(kWidth, 1);
    std::unique_ptr<CodeCard> code;
    for (const auto& block : tree->blocks) {
        for (const MarkdownSegment& segment : segmentsOf(*block)) {
            if (segment.kind == MarkdownSegment::Kind::text) {
                text->setAnswerText(MarkdownAttributedText::make(segment.runs, size, theme.palette, theme.text),
                                    theme.palette);
                // One browser serves all text segments in turn, so its height is worked out anew
                // for each, and the image is cleared before each drawing.
                text->resize(kWidth, text->heightForWidth(kWidth));
                image.fill(Qt::transparent);
                text->render(&image);
            } else if (segment.kind == MarkdownSegment::Kind::code && !code) {
                // Only the first code segment gets a card; later ones would be skipped.
                code = std::make_unique<CodeCard>(segment.language, segment.code, theme.palette);
                code->resize(kWidth, code->heightForWidth(kWidth));
                image.fill(Qt::transparent);
                code->render(&image);
            }
        }
    }
    return true;
}

}  // namespace orvan

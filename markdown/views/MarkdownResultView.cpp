/*
 * Shows a Markdown answer as a column of block widgets and makes a widget when its block comes
 * near the viewport. The renderer reports a new tree, apply() matches it against the blocks
 * already shown and keeps the widgets it can, layOut() places the column, and buildNear() makes
 * what is close to view. Blocks not built yet stand at an estimated height, so each round of
 * building is followed by another layout. Heights are cached per width, for a block and for the
 * column, and must be dropped whenever content, size or built state changes. Tab order and
 * selection run across the blocks by their place in the column.
 */
#include "markdown/views/MarkdownResultView.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "markdown/views/AnswerTextBrowser.h"
#include "markdown/views/CodeCard.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

namespace {

constexpr double defaultSize = 15;
constexpr double captionSize = 10;
// A code card's frame around its lines (header, rule, padding, border), its code size and spacing, for estimates.
constexpr int codeCardChrome = 30 + 1 + 10 + 12 + 1;
constexpr double codePoints = 12.5;
constexpr double codeLineSpacing = 4.375;
const QString imageTitle = QStringLiteral("Image");

// A thematic break is a 1-point line across (ui::Rule) in the theme's rule colour.
ColorRef ruleColor(const MarkdownColor& color) { return ColorRef({.dark = color.dark, .light = color.light}); }

// An image standing alone: never loaded, shown as the photo symbol and "Image" in the caption font.
class ImagePlaceholder final : public QWidget {
public:
    ImagePlaceholder(MarkdownColor color, QWidget* parent) : QWidget(parent), color_(color) {
        setObjectName(QStringLiteral("image"));
        setAccessibleName(imageTitle);
    }
    void setColor(MarkdownColor color) {
        color_ = color;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // estimate() gives the same sum for an image, so building one moves nothing below it.
    int heightForWidth(int) const override { return static_cast<int>(std::ceil(ui::symbolBoxSize(captionSize))) + 2; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = ui::toQColor(color_.resolve(ui::appearanceOf(this)));
        const double box = ui::symbolBoxSize(captionSize);
        ui::drawSymbol(painter, "photo", QRectF(0, (height() - box) / 2, box, box), captionSize, color);
        painter.setFont(ui::font(captionSize));
        painter.setPen(color);
        painter.drawText(QRectF(box + 4, 0, width() - box - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, imageTitle);
    }

private:
    MarkdownColor color_;
};

}  // namespace

class MarkdownResultView::ScreenReaderWatch final : public QAccessible::ActivationObserver {
public:
    // Qt keeps a plain pointer to the observer, so the destructor has to take it out again.
    explicit ScreenReaderWatch(MarkdownResultView& view) : view_(view) { QAccessible::installActivationObserver(this); }
    ~ScreenReaderWatch() override { QAccessible::removeActivationObserver(this); }
    void accessibilityActiveChanged(bool active) override {
        // nearRect() sets no limit while accessibility is active, so this build makes the
        // remaining blocks. It is scheduled rather than run inside Qt's notification.
        if (active) view_.scheduleBuild();
    }

private:
    MarkdownResultView& view_;
};

// make() and refresh() ask for the theme anew with the current palette, so colours are not held
// from one appearance to the next.
AnswerTheme answerTheme(const MarkdownPalette& palette) {
    MarkdownAttributedText::Options text;
    text.scaleHeadings = false;
    text.imageSymbols = true;
    return AnswerTheme{palette, defaultSize, text, 2};
}

MarkdownResultView::MarkdownResultView(std::optional<double> size, MarkdownRenderModel::Options options,
                                       QWidget* parent)
    : MarkdownResultView(size, std::make_unique<MarkdownRenderModel>(std::move(options)), parent) {}

// source_ is read from the renderer argument, which the next initialiser empties. Members are
// initialised in the order they are declared, so source_ has to stay declared before renderer_.
MarkdownResultView::MarkdownResultView(std::optional<double> size, std::unique_ptr<MarkdownRenderModel> renderer,
                                       QWidget* parent)
    : QWidget(parent), source_(renderer->source()), renderer_(std::move(renderer)) {
    setObjectName(QStringLiteral("markdownResult"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column draws nothing of its own and grows at its end as an answer streams in: only the room it gains is
    // painted, with the blocks that changed or moved.
    setAttribute(Qt::WA_StaticContents);
    // Comes before any apply(), as the estimates divide by the character width measured here.
    measureBody(size.value_or(defaultSize));
    opener_ = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    subscription_ = renderer_->changes().observe([this] { apply(*renderer_->content()); });
    screenReader_ = std::make_unique<ScreenReaderWatch>(*this);
    // A renderer handed in with a finished tree reports no change for it, so that tree is shown at
    // once.
    if (!renderer_->renderedSource().empty()) apply(*renderer_->content());
}

MarkdownResultView::~MarkdownResultView() {
    // The subscription ends first, so that nothing the renderer does while stopping can call
    // apply() on a view being destroyed.
    subscription_.reset();
    renderer_->stop();
}

void MarkdownResultView::measureBody(double size) {
    size_ = size;
    const QFontMetricsF metrics(ui::font(size_));
    // At least 1, because estimate() and pendingHeight() divide by it.
    charWidth_ = std::max(1.0, metrics.averageCharWidth());
    lineHeight_ = std::max(1.0, metrics.lineSpacing());
}

void MarkdownResultView::setBodySize(double size) {
    if (size == size_) return;
    // The size and font measures must be new before restyleAll(): refresh() sets text at size_,
    // and estimate() uses the measures.
    measureBody(size);
    // The text blocks are set again at the new size; the estimates of those not built yet follow it too.
    restyleAll();
    updateGeometry();
}

// While the view is hidden the source is just stored; showEvent() passes the latest one to the
// renderer, so sources replaced in between are never rendered.
void MarkdownResultView::setSource(std::string source) {
    if (source == source_) return;
    source_ = std::move(source);
    if (isVisible()) renderer_->update(source_);
    if (shown_.empty()) updateGeometry();  // the text's height until its first tree
}

void MarkdownResultView::setLinkOpener(std::function<void(const std::string&)> opener) {
    opener_ = std::move(opener);
    // Text blocks already built are given the new opener here; those built later take it from
    // opener_ in make().
    for (QWidget* widget : builtWidgets()) {
        if (auto* text = dynamic_cast<AnswerTextBrowser*>(widget)) text->setLinkOpener(opener_);
    }
}

// Builds whatever is still missing, near the viewport or not, so the result has a widget for each
// segment. This gives up the saving of building on demand; builtWidgets() lists what exists
// without making more.
std::vector<QWidget*> MarkdownResultView::blockWidgets() {
    bool built = false;
    for (Shown& shown : shown_) {
        for (std::size_t j = 0; j < shown.widgets.size(); ++j) {
            if (shown.widgets[j] == nullptr) {
                build(shown, j);
                built = true;
            }
        }
    }
    if (built) {
        forgetHeights();
        layOut(width(), true);
        updateGeometry();
    }
    return builtWidgets();
}

std::vector<QWidget*> MarkdownResultView::builtWidgets() const {
    std::vector<QWidget*> widgets;
    for (const Shown& shown : shown_) {
        for (QWidget* widget : shown.widgets) {
            if (widget != nullptr) widgets.push_back(widget);
        }
    }
    return widgets;
}

// Counts segments, built or not. A single Markdown block may be split into several.
int MarkdownResultView::blockCount() const {
    int count = 0;
    for (const Shown& shown : shown_) count += static_cast<int>(shown.segments.size());
    return count;
}

// Uses the places of the last layOut(), so it answers for the column as it was last placed. A
// block of height 0 is tested as 1 high, so that it can still meet the rectangle.
bool MarkdownResultView::builtWithin(const QRect& rect) const {
    for (const Shown& shown : shown_) {
        for (std::size_t j = 0; j < shown.widgets.size(); ++j) {
            const auto [top, height] = shown.placed[j];
            if (shown.widgets[j] == nullptr &&
                QRect(0, top, std::max(1, width()), std::max(1, height)).intersects(rect))
                return false;
        }
    }
    return true;
}

// Takes over a new tree while keeping as many widgets as it can. Blocks are compared by index,
// which suits an answer growing at its end: with blocks A, B and then A, B2, C, A is moved over
// whole, B2 updates B's widgets where kind and identity agree, and C starts unbuilt.
void MarkdownResultView::apply(const MarkdownTree& tree) {
    renderedAppearance_ = ui::appearanceOf(this);
    std::vector<Shown> next;
    next.reserve(tree.blocks.size());
    for (std::size_t i = 0; i < tree.blocks.size(); ++i) {
        const std::shared_ptr<const MarkdownBlock>& block = tree.blocks[i];
        Shown* old = i < shown_.size() ? &shown_[i] : nullptr;
        // The same pointer means the same block: trees share blocks that are const, so the
        // contents need no comparing. The whole entry moves over with its widgets, heights and
        // places.
        if (old != nullptr && old->block == block) {
            next.push_back(std::move(*old));
            // Leaves nothing in the old entry for the deletion below, as these widgets now belong
            // to the new one.
            old->widgets.clear();
            continue;
        }
        Shown entry{block, segmentsOf(*block), {}, {}, {}};
        for (std::size_t j = 0; j < entry.segments.size(); ++j) {
            const MarkdownSegment& segment = entry.segments[j];
            QWidget* widget = nullptr;
            if (old != nullptr && j < old->segments.size() && old->segments[j].kind == segment.kind &&
                old->segments[j].identity == segment.identity) {
                // The same block, built or not: a built one takes the new content in place.
                widget = old->widgets[j];
                // Takes the widget out of the old entry; otherwise the loop below would delete it
                // while the new entry still uses it.
                old->widgets[j] = nullptr;
                const bool changed = !(old->segments[j] == segment);
                if (changed && widget != nullptr) refresh(widget, segment);
                // Unchanged content keeps its heights. Changed content must not, even when
                // unbuilt, since its estimate came from the old text.
                entry.measured.push_back(changed ? Heights() : std::move(old->measured[j]));
            } else {
                // Built when it comes near the viewport.
                entry.measured.emplace_back();
            }
            entry.widgets.push_back(widget);
        }
        entry.placed.assign(entry.segments.size(), {0, 0});
        next.push_back(std::move(entry));
    }
    for (Shown& gone : shown_) {
        // What is left here was not carried over: segments that went away or changed kind or
        // identity. Unbuilt ones are null, which delete accepts.
        for (QWidget* widget : gone.widgets) delete widget;
    }
    shown_ = std::move(next);
    forgetHeights();
    // The places must be set before buildNear(), which compares them with the viewport; new
    // entries still have them at 0.
    layOut(width(), true);
    buildNear();
    updateGeometry();
}

// Drops the segment's heights because they were estimates. Callers must then forget the column's
// heights and lay it out again, or the blocks below stay placed by the old estimate.
void MarkdownResultView::build(Shown& shown, std::size_t j) {
    shown.widgets[j] = make(shown.segments[j]);
    shown.measured[j].clear();
}

// The part of the column to keep built, in this view's coordinates. No value means no limit, so
// buildNear() then builds all blocks: with a screen reader active, or when no scroll area holds
// the view.
std::optional<QRect> MarkdownResultView::nearRect() {
    // A screen reader is shown every block.
    if (QAccessible::isActive()) return std::nullopt;
    // The search runs once, so the scroll bar is connected once and not again at each call.
    if (!lookedForArea_) {
        lookedForArea_ = true;
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(up);
            // A scroll area may be an ancestor through another child, such as a corner widget; it
            // counts only when its viewport holds this view.
            if (area == nullptr || !area->viewport()->isAncestorOf(this)) continue;
            scrollArea_ = area;
            // A scroll builds what it brings near before it is painted; a change of range (the column laid out
            // again) is followed from the loop.
            QScrollBar* bar = area->verticalScrollBar();
            connect(bar, &QScrollBar::valueChanged, this, [this] { buildNear(); });
            connect(bar, &QScrollBar::rangeChanged, this, [this] { scheduleBuild(); });
            break;
        }
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(scrollArea_.data());
    if (area == nullptr) return std::nullopt;
    // The viewport and half its height either side: a scroll builds what it brings near before it paints, so
    // the margin only spares the next small scrolls the building.
    const QWidget* viewport = area->viewport();
    const QRect seen(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    // With a viewport 400 high standing at 1000 in the column, blocks between 800 and 1600 are
    // built.
    return seen.adjusted(0, -seen.height() / 2, 0, seen.height() / 2);
}

void MarkdownResultView::buildNear() {
    // building_ stops re-entry: laying out can move the scroll bar, whose signal calls this again
    // while shown_ is being walked. A hidden view builds nothing until it is shown.
    if (building_ || !isVisible() || shown_.empty()) return;
    building_ = true;
    const std::optional<QRect> near = nearRect();
    bool any = false;
    for (;;) {
        // Building replaces estimates with true heights, which moves the blocks below: look again until the
        // blocks near the viewport are all built.
        bool built = false;
        for (Shown& shown : shown_) {
            for (std::size_t j = 0; j < shown.widgets.size(); ++j) {
                if (shown.widgets[j] != nullptr) continue;
                const auto [top, height] = shown.placed[j];
                // The places stay those of the last layout throughout a pass; they are brought up
                // to date between passes. Each further pass has built at least one block, so the
                // loop ends.
                if (!near || QRect(0, top, std::max(1, width()), std::max(1, height)).intersects(*near)) {
                    build(shown, j);
                    built = true;
                }
            }
        }
        if (!built) break;
        any = true;
        forgetHeights();
        layOut(width(), true);
    }
    building_ = false;
    if (any) updateGeometry();
}

// Gathers any number of requests into one build from the event loop. With the view as the timer's
// context, the call is dropped if the view is destroyed first.
void MarkdownResultView::scheduleBuild() {
    if (buildPending_) return;
    buildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, so that a range change caused by this build can schedule
        // another.
        buildPending_ = false;
        buildNear();
    });
}

QWidget* MarkdownResultView::make(const MarkdownSegment& segment) {
    ++made_;
    const AnswerTheme theme = answerTheme(MarkdownPalette::current());
    QWidget* widget = nullptr;
    switch (segment.kind) {
        case MarkdownSegment::Kind::code:
            widget = new CodeCard(segment.language, segment.code, theme.palette, this);
            break;
        case MarkdownSegment::Kind::rule:
            widget = new ui::Rule(ruleColor(theme.palette.rule), this);
            widget->setObjectName(QStringLiteral("rule"));
            break;
        case MarkdownSegment::Kind::image: widget = new ImagePlaceholder(theme.palette.secondary, this); break;
        case MarkdownSegment::Kind::text: {
            auto* text = new AnswerTextBrowser(this);
            text->setObjectName(QStringLiteral("block"));
            text->setQuoteBarRadius(theme.quoteBarRadius);
            text->setLinkOpener(opener_);
            text->setCopier([this] { return copyAcross(); });
            // Mouse events of a scrolling text widget arrive at its viewport, so the filter that
            // follows drags has to sit there and not on the text widget.
            text->viewport()->installEventFilter(this);
            widget = text;
            // At its width and shown before the text goes in, so the text is laid out once, at that width.
            const int indent = static_cast<int>(std::lround(segment.indent));
            text->setGeometry(indent, 0, std::max(1, width() - indent), 1);
            text->show();
            refresh(text, segment);
            break;
        }
    }
    widget->show();
    return widget;
}

// Brings a built widget up to date in place. The casts are unchecked: the widget must have been
// made for a segment of the same kind, which apply() compares before it passes one on.
void MarkdownResultView::refresh(QWidget* widget, const MarkdownSegment& segment) {
    const AnswerTheme theme = answerTheme(MarkdownPalette::current());
    switch (segment.kind) {
        case MarkdownSegment::Kind::code: static_cast<CodeCard*>(widget)->setContent(segment.code); break;
        case MarkdownSegment::Kind::rule:
            static_cast<ui::Rule*>(widget)->setColor(ruleColor(theme.palette.rule));
            break;
        case MarkdownSegment::Kind::image:
            static_cast<ImagePlaceholder*>(widget)->setColor(theme.palette.secondary);
            break;
        case MarkdownSegment::Kind::text: {
            auto* text = static_cast<AnswerTextBrowser*>(widget);
            AttributedText attributed = MarkdownAttributedText::make(segment.runs, size_, theme.palette, theme.text);
            text->setAnswerText(attributed, theme.palette, true);
            break;
        }
    }
}

void MarkdownResultView::restyleAll() {
    renderedAppearance_ = ui::appearanceOf(this);
    for (Shown& shown : shown_) {
        for (std::size_t j = 0; j < shown.widgets.size(); ++j) {
            if (shown.widgets[j] != nullptr) refresh(shown.widgets[j], shown.segments[j]);
            // Cleared for unbuilt blocks too, as their estimates depend on the body size.
            shown.measured[j].clear();
        }
    }
    forgetHeights();
    layOut(width(), true);
}

// Stacks the blocks from the top and returns the column's height. With place false it only
// measures, for heightForWidth(), and leaves widgets and recorded places alone; with place true it
// also moves the widgets and records the places that building, painting and dragging rely on.
int MarkdownResultView::layOut(int width, bool place) const {
    int y = 0;
    const MarkdownSegment* previous = nullptr;
    for (const Shown& shown : shown_) {
        for (std::size_t j = 0; j < shown.widgets.size(); ++j) {
            const MarkdownSegment& segment = shown.segments[j];
            QWidget* widget = shown.widgets[j];
            // The gap goes between two segments, also across Markdown blocks, so there is none
            // above the first or below the last.
            if (previous != nullptr) y += static_cast<int>(std::lround(gapBetween(*previous, segment)));
            const int indent = static_cast<int>(std::lround(segment.indent));
            const int w = std::max(1, width - indent);
            const int h = heightOf(shown, j, w, place);
            if (place) {
                shown.placed[j] = {y, h};
                // Blocks that stay where they are get no geometry call, so text streamed in at the
                // end does not disturb those above.
                if (widget != nullptr && widget->geometry() != QRect(indent, y, w, h))
                    widget->setGeometry(indent, y, w, h);
            }
            y += h;
            previous = &segment;
        }
    }
    return y;
}

int MarkdownResultView::heightOf(const Shown& shown, std::size_t j, int width, bool place) const {
    QWidget* widget = shown.widgets[j];
    // Left null when only measuring, so that a question about some other width does not wrap the
    // shown document again.
    auto* text = place ? dynamic_cast<AnswerTextBrowser*>(widget) : nullptr;
    if (text != nullptr && text->document()->textWidth() != width) {
        // The shown text takes the width it is placed at.
        text->document()->setTextWidth(width);
    }
    if (const std::optional<int> known = shown.measured[j].at(width)) return *known;
    int h = 0;
    if (widget == nullptr) {
        h = estimate(shown.segments[j], width);
    } else {
        h = text != nullptr ? static_cast<int>(std::ceil(text->document()->size().height()))
                            : widget->heightForWidth(width);
    }
    // width is what remains after the indent, so these heights are kept under the block's own
    // width and not the column's.
    shown.measured[j].keep(width, h);
    return h;
}

// Stands in for the height of a block not built yet. It need not be exact, as buildNear() lays out
// again with the true height, but a poor guess makes the blocks below move further.
int MarkdownResultView::estimate(const MarkdownSegment& segment, int width) const {
    switch (segment.kind) {
        case MarkdownSegment::Kind::rule: return 1;
        case MarkdownSegment::Kind::image: return static_cast<int>(std::ceil(ui::symbolBoxSize(captionSize))) + 2;
        case MarkdownSegment::Kind::code: {
            static const double codeLine = QFontMetricsF(ui::monoFont(codePoints)).lineSpacing() + codeLineSpacing;
            // A final newline counts as one more line: "a\nb\n" gives 3. Code never wraps, so the
            // width plays no part.
            const auto lines = 1 + std::count(segment.code.begin(), segment.code.end(), '\n');
            return codeCardChrome + static_cast<int>(std::ceil(static_cast<double>(lines) * codeLine));
        }
        case MarkdownSegment::Kind::text: break;
    }
    // Text: each paragraph (a change of block, or a line break) wraps its characters at the body font's
    // average width; paragraphs are spaced about half a line apart.
    const double perLine = std::max(1.0, std::floor(width / charWidth_));
    double lines = 0;
    int paragraphs = 0;
    double length = 0;
    const MarkdownRun* before = nullptr;
    auto endParagraph = [&] {
        // An empty paragraph still takes one line. With 40 characters to a line, 90 characters
        // take 3.
        lines += std::max(1.0, std::ceil(length / perLine));
        ++paragraphs;
        length = 0;
    };
    for (const MarkdownRun& run : segment.runs) {
        if (before != nullptr && !sameIntent(before->intent, run.intent)) endParagraph();
        // Counts UTF-8 characters, not bytes, by skipping continuation bytes (10xxxxxx): "é" is C3
        // A9 and adds 1. Length carries on over runs of the same intent, so a bold word does not
        // start a new line.
        for (char c : run.text) {
            if (c == '\n') {
                endParagraph();
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                length += 1;
            }
        }
        before = &run;
    }
    if (before != nullptr) endParagraph();
    // Paragraphs of 90 and 10 characters at 40 to a line make 3 + 1 lines; at a line height of 20
    // that is 80, plus 10 for the one gap, so 90.
    return static_cast<int>(std::ceil(lines * lineHeight_ + std::max(0, paragraphs - 1) * lineHeight_ / 2));
}

int MarkdownResultView::pendingHeight(int width) const {
    // Until the first tree comes, the text stands at about its height: each line of the source wraps at the body
    // font's average width, and a blank line between paragraphs is half a line. A list that places the view by its
    // height (a thread's rows) then makes no more rows around it than the text will leave room for.
    const double perLine = std::max(1.0, std::floor(width / charWidth_));
    double lines = 0;
    std::size_t start = 0;
    // The test is <= so that the piece after the last newline is counted even when it is empty;
    // end is then the source's size and start passes it, which ends the loop.
    while (start <= source_.size()) {
        std::size_t end = source_.find('\n', start);
        if (end == std::string::npos) end = source_.size();
        double length = 0;
        for (std::size_t i = start; i < end; ++i) {
            if ((static_cast<unsigned char>(source_[i]) & 0xC0) != 0x80) length += 1;
        }
        // At 40 characters to a line, lines of 90, 0 and 10 characters add 3 + 0.5 + 1 = 4.5.
        lines += length == 0 ? 0.5 : std::ceil(length / perLine);
        start = end + 1;
    }
    return static_cast<int>(std::ceil(lines * lineHeight_));
}

std::optional<int> MarkdownResultView::Heights::at(int width) const {
    for (const auto& [w, h] : known_) {
        if (w == width) return h;
    }
    return std::nullopt;
}

// Keeps the last four widths and drops the oldest. It does not look for the width first, so
// callers ask at() before they add one, or a width would take two places.
void MarkdownResultView::Heights::keep(int width, int height) {
    constexpr std::size_t kWidthsKept = 4;
    if (known_.size() == kWidthsKept) known_.erase(known_.begin());
    known_.emplace_back(width, height);
}

int MarkdownResultView::heightForWidth(int width) const {
    // A column layout asks at its own width, which may pass the view's maximum: the view is never laid out wider.
    width = std::min(width, maximumWidth());
    // Only before anything was rendered. A source that rendered to no blocks goes on to layOut()
    // and gets height 0. The result is not kept, since it is for the source of the moment.
    if (!source_.empty() && shown_.empty() && renderer_->renderedSource().empty()) return pendingHeight(width);
    if (const std::optional<int> known = heights_.at(width)) return *known;
    const int height = layOut(width, false);
    heights_.keep(width, height);
    return height;
}

QSize MarkdownResultView::sizeHint() const {
    // A view not laid out yet may be very narrow, which would make the text look far too tall; the
    // hint assumes at least 320.
    const int width = std::max(320, this->width());
    return {width, heightForWidth(width)};
}

void MarkdownResultView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up a source set while hidden and resumes what hideEvent() stopped. Building is
    // scheduled too, because buildNear() did nothing while the view was hidden.
    renderer_->update(source_);
    scheduleBuild();
}

void MarkdownResultView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    renderer_->stop();
}

void MarkdownResultView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Placed at the new width first, as the wrapping decides which blocks are near the viewport.
    layOut(width(), true);
    buildNear();
}

namespace {

// Qt::StrongFocus and Qt::WheelFocus contain the Qt::TabFocus bit, so they pass as well.
bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() && widget->isVisible();
}

// The widget in a block that Tab gives the focus to: the block itself, or its first child that takes it (a code
// card's copy button, then its code).
QWidget* tabTarget(QWidget* block) {
    if (takesTab(block)) return block;
    for (QWidget* child : block->findChildren<QWidget*>()) {
        if (takesTab(child)) return child;
    }
    return nullptr;
}

}  // namespace

// Moves Tab by reading order instead of Qt's focus chain, which follows the order widgets were
// made in and so depends on how the user scrolled. It tries the rest of the current block, then
// the other blocks, then the leaving_ handler, and last the widgets outside the view.
bool MarkdownResultView::focusNextPrevChild(bool next) {
    QWidget* focused = QApplication::focusWidget();
    // The block holding the focus, as its place in reading order.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        for (std::size_t j = 0; j < shown_[i].widgets.size(); ++j) {
            QWidget* widget = shown_[i].widgets[j];
            if (focused != nullptr && widget != nullptr && (widget == focused || widget->isAncestorOf(focused)))
                at = order.size();
            order.emplace_back(i, j);
        }
    }
    // The focus is in none of the blocks, so there is no place to go on from.
    if (!at) return QWidget::focusNextPrevChild(next);
    // Within a block of several parts (a code card), the focus chain goes on inside it first.
    QWidget* block = shown_[order[*at].first].widgets[order[*at].second];
    // The focus chain is a ring, so this ends back at the focused widget if nothing else takes
    // Tab.
    for (QWidget* w = next ? focused->nextInFocusChain() : focused->previousInFocusChain(); w != focused;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (!takesTab(w)) continue;
        if (block != focused && block->isAncestorOf(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        // The first widget that takes Tab lies outside the block, so the block has nothing more to
        // offer in this direction.
        break;
    }
    // From place 1 of 4, Tab tries 2 and then 3, and Shift+Tab tries 0. Blocks that take no focus
    // are passed over.
    for (std::size_t k = *at; next ? k + 1 < order.size() : k > 0;) {
        k = next ? k + 1 : k - 1;
        auto [i, j] = order[k];
        // A block far from the viewport may not exist yet; without building it here, Tab would
        // skip it. The layout follows before the focus moves, so the block is at its place.
        if (shown_[i].widgets[j] == nullptr) {
            build(shown_[i], j);
            forgetHeights();
            layOut(width(), true);
            updateGeometry();
        }
        if (QWidget* target = tabTarget(shown_[i].widgets[j])) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // The handler returns true when it has dealt with the focus itself; otherwise the search goes
    // on outside the view.
    if (leaving_ && leaving_(next)) return true;
    // Out of the answer: the first widget that takes Tab after (or before) the view in the focus chain, outside it.
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w != nullptr && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (!isAncestorOf(w) && takesTab(w) && w->window() == window()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void MarkdownResultView::paintEvent(QPaintEvent* event) {
    // The colours are set into the blocks when they are refreshed, so a change between light and
    // dark is found here by comparing with the appearance they were last made for.
    if (renderedAppearance_ && *renderedAppearance_ != ui::appearanceOf(this)) restyleAll();
    // A block that comes into view by a way no scroll or resize told of is built from the loop.
    if (!builtWithin(event->rect())) scheduleBuild();
    QWidget::paintEvent(event);
}

// --- selecting across blocks ---

std::optional<MarkdownResultView::Place> MarkdownResultView::placeOf(const QWidget* widget) const {
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto& widgets = shown_[i].widgets;
        for (std::size_t j = 0; j < widgets.size(); ++j) {
            if (widgets[j] == widget) return Place{i, j};
        }
    }
    return std::nullopt;
}

std::optional<MarkdownResultView::Place> MarkdownResultView::placeAt(QPoint point) const {
    std::optional<Place> found;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const auto& widgets = shown_[i].widgets;
        for (std::size_t j = 0; j < widgets.size(); ++j) {
            if (widgets[j] == nullptr || widgets[j]->isHidden()) continue;
            // The last built block starting at or above the point wins, so a point in a gap, or
            // below the column, belongs to the block above it. The first built block is taken even
            // if the point is above it. Unbuilt blocks are skipped, as their places are estimates.
            if (!found || widgets[j]->geometry().top() <= point.y()) found = Place{i, j};
            if (widgets[j]->geometry().top() > point.y()) return found;
        }
    }
    return found;
}

// Each text widget keeps its own selection, so a new one in one block leaves the others marked
// until they are cleared here. Pass the block that handles its own selection as the exception.
void MarkdownResultView::clearSelections(const QWidget* except) {
    for (QWidget* widget : builtWidgets()) {
        auto* text = dynamic_cast<AnswerTextBrowser*>(widget);
        if (text == nullptr || text == except || !text->textCursor().hasSelection()) continue;
        QTextCursor cursor = text->textCursor();
        cursor.clearSelection();
        text->setTextCursor(cursor);
    }
}

// Makes the separate selections of the text blocks look like one, from the block the drag began in
// to the one under the pointer. It runs again at each move and sets each other text block anew, so
// blocks the pointer has left lose their selection.
void MarkdownResultView::selectAcross(const Place& from, const Place& to, QPoint point) {
    const Place first = std::min(from, to);
    const Place last = std::max(from, to);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        for (std::size_t j = 0; j < shown_[i].widgets.size(); ++j) {
            const Place place{i, j};
            auto* text = dynamic_cast<AnswerTextBrowser*>(shown_[i].widgets[j]);
            if (text == nullptr || place == from) continue;  // the block the drag began in selects itself
            // A new cursor stands at the start with nothing selected; set as it is, it clears a
            // block outside the range.
            QTextCursor cursor(text->document());
            if (place > first && place < last) {
                cursor.select(QTextCursor::Document);
            } else if (place == to) {
                const int at = text->cursorForPosition(text->viewport()->mapFrom(this, point)).position();
                // Dragging down, the block is selected from its start to the pointer. Dragging up,
                // the cursor first goes to the end, so it is selected from the pointer to its end.
                if (to > from) {
                    cursor.setPosition(at, QTextCursor::KeepAnchor);
                } else {
                    cursor.movePosition(QTextCursor::End);
                    cursor.setPosition(at, QTextCursor::KeepAnchor);
                }
            }
            text->setTextCursor(cursor);
        }
    }
    // Kept in reading order whichever way the drag went, as selectedText() compares places with
    // both ends.
    across_ = std::make_pair(first, last);
}

// Joins the selected parts in reading order, with a blank line between blocks. A code card holds
// no selection set by the drag, so its code is added whole when it lies strictly between the two
// ends: text, code, text gives all three, while a drag that ends on the card leaves its code out.
QString MarkdownResultView::selectedText() const {
    QStringList parts;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        for (std::size_t j = 0; j < shown_[i].widgets.size(); ++j) {
            const Place place{i, j};
            if (across_ && (place < across_->first || place > across_->second)) continue;
            const MarkdownSegment& segment = shown_[i].segments[j];
            if (auto* text = dynamic_cast<AnswerTextBrowser*>(shown_[i].widgets[j])) {
                const QString part = text->textCursor().selection().toPlainText();
                if (!part.isEmpty()) parts.push_back(part);
            } else if (across_ && segment.kind == MarkdownSegment::Kind::code && place > across_->first &&
                       place < across_->second) {
                parts.push_back(QString::fromStdString(segment.code));
            }
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Returns false, with the clipboard untouched, when no selection runs across blocks.
bool MarkdownResultView::copyAcross() {
    if (!across_) return false;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(selectedText());
    return true;
}

// Follows a drag that starts in one text block and passes into others. It watches the viewports
// without consuming their events, so the block where the drag began still makes its own selection.
bool MarkdownResultView::eventFilter(QObject* watched, QEvent* event) {
    auto* viewport = qobject_cast<QWidget*>(watched);
    QWidget* block = viewport != nullptr ? viewport->parentWidget() : nullptr;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            // The pressed block is spared, as it handles the press itself. Resetting across_ makes
            // later copies go by that block's selection alone.
            clearSelections(block);
            across_.reset();
            drag_.reset();
            if (std::optional<Place> place = placeOf(block)) drag_ = Drag{block, *place};
            break;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!drag_ || drag_->origin != block || !(mouse->buttons() & Qt::LeftButton)) break;
            // Qt keeps sending the moves to the viewport that was pressed, even with the pointer
            // over another block, so the position is mapped into the column to find the block
            // under it.
            const QPoint point = mapFromGlobal(mouse->globalPosition().toPoint());
            const std::optional<Place> target = placeAt(point);
            // Back in the first block, the drag is an ordinary selection again, so what was marked
            // in the other blocks is cleared once.
            if (!target || *target == drag_->from) {
                if (across_) {
                    clearSelections(block);
                    across_.reset();
                }
                break;
            }
            selectAcross(drag_->from, *target, point);
            break;
        }
        // Ends the drag but leaves across_ set, so the selection can still be copied afterwards.
        case QEvent::MouseButtonRelease: drag_.reset(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvan

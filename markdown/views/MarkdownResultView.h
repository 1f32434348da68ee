#pragma once

// One answer's Markdown as formatted, selectable text: a column of blocks (text, code cards, rules, image
// placeholders) built from the tree its render model publishes. A new tree touches only the blocks that
// changed, so a selection in an earlier block and a code card's scroll position survive a streamed delta.
// Inside a scroll area only the blocks in or near its viewport are built (a long answer has hundreds): the rest
// stand as their estimated height until the area scrolls to them, a screen reader looks, or blockWidgets()
// asks for them all.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "markdown/model/MarkdownAttributedText.h"
#include "markdown/model/MarkdownRenderModel.h"
#include "markdown/model/MarkdownSegments.h"

namespace orvan {

class AnswerTextBrowser;

// The styles of the answer view, made from a palette.
struct AnswerTheme {
    MarkdownPalette palette;
    double baseSize = 15;
    MarkdownAttributedText::Options text;
    double quoteBarRadius = 2;
};
AnswerTheme answerTheme(const MarkdownPalette& palette);

class MarkdownResultView : public QWidget {
public:
    // `size`: the body text size (15 when absent). `options`: where the model parses (tests).
    explicit MarkdownResultView(std::optional<double> size = std::nullopt, MarkdownRenderModel::Options options = {},
                                QWidget* parent = nullptr);
    // Over a model that may already be reading the text (made before the view, so its parse runs on the pool while
    // the main thread makes the rest of the window): the view starts from that text and shows the model's tree.
    MarkdownResultView(std::optional<double> size, std::unique_ptr<MarkdownRenderModel> renderer, QWidget* parent);
    ~MarkdownResultView() override;

    // The body text size in points: the text blocks are set again at it at once.
    void setBodySize(double size);
    double bodySize() const { return size_; }

    // The answer text so far. Handed to the model while the view is on screen.
    void setSource(std::string source);
    const std::string& source() const { return source_; }
    MarkdownRenderModel& renderer() { return *renderer_; }

    // Where accepted links go (the desktop's default handler unless set).
    void setLinkOpener(std::function<void(const std::string&)> opener);
    // Tab past the last block, or Backtab before the first: `leave(next)` may move the focus itself and answer true
    // (an owner that keeps its own reading order, where the view's place in the window's focus chain is not it);
    // otherwise the focus goes to the widget after (before) the view in that chain.
    void setLeaving(std::function<bool(bool next)> leave) { leaving_ = std::move(leave); }

    // The block widgets in order, building those not built yet; and how many were ever made.
    std::vector<QWidget*> blockWidgets();
    int widgetsMade() const { return made_; }
    // The blocks built so far, in order, and how many blocks the answer has.
    std::vector<QWidget*> builtWidgets() const;
    int blockCount() const;
    // Whether every block within `rect` (in the view's coordinates) is built.
    bool builtWithin(const QRect& rect) const;

    // What is selected: one block's selection, or a selection dragged across blocks (each text block's part,
    // code blocks whole, joined by blank lines). Empty when nothing is selected.
    QString selectedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // A drag that leaves the text block it started in selects on into the blocks it crosses.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Tab and Backtab go from block to block in reading order, building the next block when it is not built
    // yet (blocks built later sit elsewhere in the window's focus chain).
    bool focusNextPrevChild(bool next) override;

private:
    // Heights at the few widths lately asked (width, height), newest last: layouts ask for the same few widths
    // again and again (a scroll area with and without its bar, minimum and preferred sizes).
    class Heights {
    public:
        std::optional<int> at(int width) const;
        void keep(int width, int height);
        void clear() { known_.clear(); }

    private:
        std::vector<std::pair<int, int>> known_;
    };
    struct Shown {
        std::shared_ptr<const MarkdownBlock> block;
        std::vector<MarkdownSegment> segments;
        std::vector<QWidget*> widgets;  // null while not built
        // Each widget's heights at the widths it was lately measured at (none since it changed), so a streamed
        // delta measures only the blocks it touched, whatever widths the layouts above ask about.
        mutable std::vector<Heights> measured;
        // Where each segment was last placed (top, height), in the view.
        mutable std::vector<std::pair<int, int>> placed;
    };
    void apply(const MarkdownTree& tree);
    QWidget* make(const MarkdownSegment& segment);
    void refresh(QWidget* widget, const MarkdownSegment& segment);
    void restyleAll();
    int layOut(int width, bool place) const;
    int heightOf(const Shown& shown, std::size_t j, int width, bool place) const;
    int estimate(const MarkdownSegment& segment, int width) const;
    // The height of the source text before its first tree comes.
    int pendingHeight(int width) const;
    void forgetHeights() { heights_.clear(); }
    // Takes `size` as the body size, with the font's measures the estimates use.
    void measureBody(double size);
    // Builds the blocks in or near the scroll area's viewport (every block outside a scroll area), placing the
    // column again as their true heights replace the estimates. scheduleBuild() does it from the loop.
    void buildNear();
    void scheduleBuild();
    std::optional<QRect> nearRect();
    void build(Shown& shown, std::size_t j);
    class ScreenReaderWatch;

    // A block's place: its tree block and its segment there, in reading order.
    struct Place {
        std::size_t shown = 0;
        std::size_t segment = 0;
        auto operator<=>(const Place&) const = default;
    };
    std::optional<Place> placeOf(const QWidget* widget) const;
    // The block at a point of the view, or the nearest one above it (the first when the point is above all).
    std::optional<Place> placeAt(QPoint point) const;
    void selectAcross(const Place& from, const Place& to, QPoint point);
    void clearSelections(const QWidget* except);
    bool copyAcross();
    struct Drag {
        QPointer<QWidget> origin;
        Place from;
    };
    std::optional<Drag> drag_;
    // The first and last block of a selection made across blocks.
    std::optional<std::pair<Place, Place>> across_;

    double size_ = 15;
    std::string source_;
    std::unique_ptr<MarkdownRenderModel> renderer_;
    Observable::Subscription subscription_;
    std::vector<Shown> shown_;
    std::function<void(const std::string&)> opener_;
    std::function<bool(bool)> leaving_;
    std::optional<Appearance> renderedAppearance_;
    int made_ = 0;
    // Builds every block when a screen reader starts.
    std::unique_ptr<ScreenReaderWatch> screenReader_;
    QPointer<QWidget> scrollArea_;  // the scroll area whose viewport shows the view, once looked for
    bool lookedForArea_ = false;
    // The body font's average character width and line height, for estimates.
    double charWidth_ = 8;
    double lineHeight_ = 20;
    bool building_ = false;
    bool buildPending_ = false;
    // The column's height at the widths lately asked. Cleared whenever the blocks or their styles change.
    mutable Heights heights_;
};

}  // namespace orvan

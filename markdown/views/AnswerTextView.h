#pragma once

// The answer as one selectable text, for answers that grow while they stream in: it re-renders at most once
// per throttle interval and never loses the last text, does not rebuild under a selection drag, keeps the
// selection across re-renders and measures its own height. Main thread only.

#include <QSize>

#include <functional>
#include <optional>
#include <string>

#include "base/async/RunLoop.h"
#include "markdown/model/MarkdownPalette.h"
#include "markdown/views/AnswerTextBrowser.h"

namespace orvan {

class AnswerTextView : public AnswerTextBrowser {
public:
    // `loop` queues the throttled and postponed renders and gives the clock (the main loop when null).
    explicit AnswerTextView(RunLoop* loop = nullptr, QWidget* parent = nullptr);
    using QWidget::update;

    // Stores the text, size and palette and decides whether and when to render. A new palette alone is no
    // change: it shows at the next render.
    void update(const std::string& markdown, double size, const MarkdownPalette& palette);
    // Rebuilds the shown text from what is stored.
    void render();
    // The height the current text needs at a width.
    int height(double width) const;
    // The size for a proposed width: that width when it is finite and above 0, else max(current width, 320).
    QSize sizeThatFits(std::optional<double> proposedWidth) const;

    double throttle = 0.1;  // seconds between the starts of two renders caused by updates

    // Whether the user is dragging a selection in the view (left button down while it has focus). For tests.
    void setDragProbe(std::function<bool()> probe) { dragging_ = std::move(probe); }

    const std::optional<std::string>& source() const { return source_; }
    double size() const { return size_; }
    const MarkdownPalette& palette() const { return palette_; }
    bool deferred() const { return deferred_; }
    bool scheduled() const { return scheduled_; }
    int renders() const { return renders_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    double uptime() const;

    RunLoop& loop_;
    std::optional<std::string> source_;
    double size_ = 15.0;
    MarkdownPalette palette_ = MarkdownPalette::system();
    bool deferred_ = false;
    double lastRender_ = 0;
    bool scheduled_ = false;
    int renders_ = 0;
    std::optional<Appearance> renderedAppearance_;
    std::function<bool()> dragging_;
};

// The value a host keeps for the selectable answer: it makes the view once and hands it each new text with
// the palette current at that moment.
struct SelectableMarkdownView {
    std::string source;
    double size;

    AnswerTextView* makeView(QWidget* parent = nullptr) const { return new AnswerTextView(nullptr, parent); }
    void updateView(AnswerTextView& view) const { view.update(source, size, MarkdownPalette::current()); }
    QSize sizeThatFits(std::optional<double> proposedWidth, const AnswerTextView& view) const {
        return view.sizeThatFits(proposedWidth);
    }
};

}  // namespace orvan

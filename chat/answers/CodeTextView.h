#pragma once

// CodeTextView: read-only, selectable text in a vertical scroller, for files of up to megabytes. The view keeps the
// text as UTF-8 and turns into Qt's strings and lays out (wrapped to the width) only the lines in view, so
// showing a megabyte costs what a screenful costs; the index of its lines is made off the main thread
// (CodeTextView::Lines::of) and handed over with the text.
// Scrolling moves by rows (the lines a wrapped line takes on screen). The mouse selects (drag, shift-click,
// double-click for a word); Select All and Copy come from the keyboard and the context menu; a selection made with the
// mouse also goes to the primary selection where the desktop has one.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QTextLayout;

namespace orvan {

class CodeTextView : public QAbstractScrollArea {
public:
    // Valid UTF-8 text and the byte offsets where its lines start: at 0 and after every line break (a text that
    // ends with one has an empty last line), and within a line longer than `longest` bytes at the start of a
    // character at most that far on, so that a file of one long line is laid out in pieces as it comes into view.
    struct Lines {
        std::shared_ptr<const std::string> text;
        std::vector<std::size_t> starts;
        static Lines of(std::shared_ptr<const std::string> text);
        static constexpr std::size_t longest = 4096;
    };

    explicit CodeTextView(QWidget* parent = nullptr);
    ~CodeTextView() override;

    void setLines(Lines lines);
    void setText(std::string text) { setLines(Lines::of(std::make_shared<const std::string>(std::move(text)))); }
    const std::string& text() const { return *lines_.text; }
    // Counts the texts set, so that what is derived from one knows when it is stale.
    std::uint64_t textGeneration() const { return textGeneration_; }
    std::size_t lineCount() const { return lines_.starts.size(); }
    std::size_t firstVisibleLine() const;

    // The selection: UTF-8 byte offsets into the text (from <= to).
    std::pair<std::size_t, std::size_t> selection() const;
    std::string selectedText() const;
    void setSelection(std::size_t anchor, std::size_t cursor);
    void selectAll();
    void copy() const;  // the selection to the clipboard, as plain text

    static constexpr int insetX = 16;
    static constexpr int insetY = 12;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A row of a line: where the view shows from, and how far it can scroll.
    struct Place {
        std::size_t line = 0;
        int row = 0;
        auto operator<=>(const Place&) const = default;
    };
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        qreal height = 0;
    };
    std::size_t lineStart(std::size_t line) const { return lines_.starts[line]; }
    std::size_t lineEnd(std::size_t line) const;  // before its line break
    std::size_t lineOf(std::size_t position) const;
    // The line laid out at the current width (kept until the width or the font changes).
    const Laid& laidOut(std::size_t line) const;
    void forgetLayouts();
    int rows(std::size_t line) const;
    Place next(Place place) const;
    Place previous(Place place) const;
    // The scroll range: the last place at the top that still shows the end of the text.
    void updateRange();
    void scrollTo(Place place);
    void scrollRows(int rows);
    int pageRows() const;
    qreal top() const;  // where the first visible line starts (above the viewport when rows of it are scrolled past)
    std::size_t positionAt(QPointF point) const;
    void dragTo(QPointF point);

    std::uint64_t textGeneration_ = 0;
    Lines lines_;
    mutable std::unordered_map<std::size_t, Laid> laid_;
    mutable int laidWidth_ = -1;
    bool rangeStale_ = true;
    Place top_;
    Place end_;
    bool moving_ = false;  // the view moves the scroll bar itself
    int wheel_ = 0;        // wheel turn not yet scrolled
    std::size_t anchor_ = 0;
    std::size_t cursor_ = 0;
    bool selecting_ = false;
    QPointF dragPoint_;
    QBasicTimer autoScroll_;
};

}  // namespace orvan

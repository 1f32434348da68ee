#pragma once

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/design/KeyedRows.h"

class QScrollBar;

namespace orvan::ui {

// A column of row widgets, one per key, kept in line with a keyed list like RowStack, for lists too long to
// build whole: only the rows in and near the part of its scroll area on screen are built. The others stand as
// room of an estimated height, and are built when a scroll, a resize or a change brings them near; a built row
// is placed at its own height (heightForWidth, else its size hint) and followed when that height changes.
//
// A built row whose key stays keeps its widget, and with it focus, hover and whatever the person did to it; only
// rows reported changed are brought up to date (a row changed while not built is simply built fresh later).
// The focus of a removed row stays in the list, as in RowStack; a row holding the focus is never let go. Rows
// inserted or changed above what is shown do not move it: while the area is scrolled away from its top, the
// first row in view keeps its place on screen (at the top, rows inserted above are shown). Tab goes through
// the built rows in the list's order.
//
// The list finds its scroll area among its ancestors (the one whose viewport holds it). Outside any, once shown,
// it builds every row; hidden and outside any, it builds none yet.
class LazyList : public QWidget {
public:
    // Builds the widget of the row at `index` of the list last applied (its parent: none, or the list).
    using Make = std::function<QWidget*(std::size_t index)>;
    // Brings a built row's widget up to the row at `index` of the list being applied.
    using Update = std::function<void(QWidget* row, std::size_t index)>;
    // The height a row that is not built will likely have at `width`.
    using Estimate = std::function<int(std::size_t index, int width)>;
    // A row was built and placed.
    using Built = std::function<void(QWidget* row, std::size_t index)>;

    // How rows are made and measured (all but `built` required). The list calls these whenever it builds a row,
    // long after the apply that listed it: they read the owner's rows as they stand (by index into the list last
    // applied), never an apply's locals.
    struct Rows {
        Make make;
        Update update;
        Estimate estimate;
        Built built;  // optional
    };
    struct Options {
        // Between two rows.
        int spacing = 0;
        // Rows are built this far beyond the shown part on either side (at least one viewport's height).
        int reach = 600;
        // Rows more than twice the reach out of sight go (unless one holds the focus), after a scroll or resize.
        bool letGo = false;
        // For a list whose owner keeps its end in view (a chat thread): while the area was last scrolled to its
        // end, the rows are built from the list's end (where the owner brings the area as the list grows) and no
        // row is held in place.
        bool followsEnd = false;
        // After a jump (a scroll far away, a follow to the end of a long list), only the rows in view are built at
        // once; the rest of the reach is built when the event loop next turns, so the jump's frame pays for what
        // it shows.
        bool deferReach = false;
    };

    explicit LazyList(Rows rows, QWidget* parent = nullptr);
    LazyList(Rows rows, Options options, QWidget* parent = nullptr);
    ~LazyList() override;

    // Brings the rows to `keys` (unique), given what changed since the last call (a model's KeyedRows tells it).
    // Rows only added after the ones that stand (a transcript, a log) cost what was added, not the list's length.
    void apply(const std::vector<std::string>& keys, const RowDiff& diff);

    std::size_t count() const { return keys_.size(); }
    const std::vector<std::string>& keys() const { return keys_; }
    std::optional<std::size_t> indexOf(std::string_view key) const;
    // The built widget of the row at `index` or with `key`; null while it is not built.
    QWidget* rowAt(std::size_t index) const;
    QWidget* row(std::string_view key) const;
    // How many rows are built, and which (ascending).
    std::size_t builtCount() const { return built_; }
    std::vector<std::size_t> builtRows() const;
    // The row's top and height in this widget (its estimate while it is not built).
    int rowTop(std::size_t index) const;
    int rowHeight(std::size_t index) const { return slots_[index].height; }

    // Builds the row at `index` now, wherever it stands (it may go again once far away, unless it holds the focus).
    QWidget* build(std::size_t index);
    // Scrolls the area the least that shows the row whole (its top, when it is taller than the area).
    void ensureVisible(std::string_view key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A row: its widget while built, and its height (measured while built and kept once it goes, else estimated).
    struct Slot {
        QWidget* widget = nullptr;
        int height = 0;
    };
    // The row the person looks at: its key and how far the shown part's top is below the row's top.
    struct Anchor {
        std::string key;
        int offset = 0;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };

    // Whether the list stands in a scroll area's viewport (found among its ancestors, and followed).
    bool findScrollArea();
    // The shown part, in this widget's coordinates: none outside a scroll area.
    struct Shown {
        int top = 0;
        int height = 0;
    };
    std::optional<Shown> shown();
    // The list follows the end of its area: it was last scrolled there (see Options::followsEnd).
    bool atEnd() const;
    // Builds the rows near the shown part, places every built row and keeps the anchor in its place; with
    // `letGo`, lets the far ones go.
    void layoutRows(bool letGo);
    QWidget* buildAt(std::size_t index);
    // Adds keys[first...] after the rows that stand, at their estimated heights.
    void addAtEnd(const std::vector<std::string>& keys, std::size_t first);
    int measure(QWidget* row) const;
    // Measures the built rows (or only the one given) again and places them where a height changed.
    void remeasure(const QWidget* only = nullptr);
    // Brings the scroll area the list stands in up to the list's height at once.
    void reachArea();
    int estimate(std::size_t index) const;
    void setHeight(std::size_t index, int height);
    // Tops up to date.
    void settle() const;
    std::size_t rowAtY(int y) const;
    void takeAnchor(const std::vector<bool>* removed = nullptr);
    void keepAnchor();
    std::optional<std::size_t> removedFocusRow(const RowDiff& diff) const;
    void orderTabChain();

    Rows rows_;
    Options options_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
    std::vector<Slot> slots_;
    mutable std::vector<int> tops_;
    mutable std::size_t settledTo_ = 0;  // tops_ are right below this index
    mutable int total_ = 0;
    std::size_t built_ = 0;
    int measuredWidth_ = -1;
    std::vector<std::size_t> fresh_;  // built, not yet shown
    int hinted_ = 0;
    QPointer<QWidget> viewport_;  // of the scroll area the list stands in
    QPointer<QScrollBar> bar_;
    std::optional<Anchor> anchor_;
    bool laying_ = false;
    bool scrolling_ = false;  // the list moves the area itself
    bool chainStale_ = false;
    bool endFollowed_ = true;
    bool heightChanged_ = false;  // since the scroll area last had the list's height
    bool reachPending_ = false;   // the rest of the reach is built on the loop's next turn
    bool reachingNow_ = false;    // building it
};

}  // namespace orvan::ui

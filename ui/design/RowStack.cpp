#include "ui/design/RowStack.h"

#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

#include "ui/qt/Retire.h"
#include "ui/qt/TabChain.h"

namespace orvan::ui {

RowStack::RowStack(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

QWidget* RowStack::row(std::string_view key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return rows_[i];
    return nullptr;
}

void RowStack::apply(const std::vector<std::string>& keys, const RowDiff& diff, const Make& make,
                     const Update& update) {
    std::vector<QWidget*> rows(keys.size(), nullptr);
    std::vector<std::size_t> placed;
    // A removed row holding the window's focus: the stack holds it while the rows change (a hidden focus widget
    // would hand it to whatever follows in the window's chain, a search field in another pane), then gives it
    // to the first row from that place on that takes it.
    const std::optional<std::size_t> focusedGone = removedFocusRow(diff);
    if (focusedGone) setFocus(Qt::OtherFocusReason);
    if (diff.reshaped()) {
        std::vector<bool> removed(keys_.size(), false);
        for (const std::size_t i : diff.removed) {
            removed[i] = true;
            retire(rows_[i]);
        }
        std::unordered_map<std::string_view, QWidget*> kept;
        kept.reserve(keys_.size());
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (!removed[i]) kept.emplace(keys_[i], rows_[i]);
        for (std::size_t j = 0; j < keys.size(); ++j) {
            const auto found = kept.find(keys[j]);
            if (found != kept.end()) rows[j] = found->second;
        }
        // The rows that stay in order are left where they are; moved and new ones go in at their places, first
        // to last, so every place before the one filled is already right.
        for (const std::size_t j : diff.moved) layout_->removeWidget(rows[j]);
        placed.reserve(diff.inserted.size() + diff.moved.size());
        std::merge(diff.inserted.begin(), diff.inserted.end(), diff.moved.begin(), diff.moved.end(),
                   std::back_inserter(placed));
        // Showing a widget lays out its parent first (Qt's own rule): with the column's layout on, each row shown
        // would lay out, and move, every row before it. The column is laid out once, after the last.
        const bool layoutOn = layout_->isEnabled();
        layout_->setEnabled(false);
        for (const std::size_t j : placed) {
            if (rows[j] == nullptr) rows[j] = make(j);
            layout_->insertWidget(static_cast<int>(j), rows[j]);
            // A row added to a column on screen would show only on the next turn of the event loop.
            if (isVisible() && !rows[j]->testAttribute(Qt::WA_WState_ExplicitShowHide)) rows[j]->show();
        }
        layout_->setEnabled(layoutOn);
        if (layoutOn && isVisible() && !placed.empty()) layout_->activate();
    } else {
        rows = rows_;
    }
    if (focusedGone) {
        // The place the gone row stood at: after the last row before it that stays.
        std::size_t from = 0;
        for (std::size_t i = *focusedGone; i-- > 0;) {
            const auto at = std::find(rows.begin(), rows.end(), rows_[i]);
            if (at != rows.end()) {
                from = static_cast<std::size_t>(at - rows.begin()) + 1;
                break;
            }
        }
        for (std::size_t j = from; j < rows.size() && hasFocus(); ++j) {
            if (QWidget* taker = firstTabStop(rows[j])) taker->setFocus(Qt::OtherFocusReason);
        }
    }
    keys_ = keys;
    rows_ = std::move(rows);
    for (const std::size_t j : diff.changed) update(rows_[j], j);
    orderTabStops(placed);
}

void RowStack::orderTabStops(const std::vector<std::size_t>& placed) {
    // A row made after the window joined the end of its focus chain, and a moved one kept its old place in it;
    // the kept rows stand in order. So each placed row's stops go after the last stop of the rows before it, the
    // first row's after what precedes the column.
    for (const std::size_t j : placed) {
        const std::vector<QWidget*> stops = tabStopsIn(rows_[j]);
        if (stops.empty()) continue;
        QWidget* previous = nullptr;
        for (std::size_t k = j; k-- > 0 && previous == nullptr;) {
            const std::vector<QWidget*> before = tabStopsIn(rows_[k]);
            if (!before.empty()) previous = before.back();
        }
        chainTabStops(previous != nullptr ? previous : tabStopBefore(this), stops);
    }
}

std::optional<std::size_t> RowStack::removedFocusRow(const RowDiff& diff) const {
    const QWidget* focused = window()->focusWidget();
    if (focused == nullptr || !isAncestorOf(focused)) return std::nullopt;
    for (const std::size_t i : diff.removed) {
        if (rows_[i] == focused || rows_[i]->isAncestorOf(focused)) return i;
    }
    return std::nullopt;
}

QWidget* RowStack::firstTabStop(QWidget* row) {
    const auto takes = [](const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) != 0 && w->isEnabled() && w->isVisibleTo(w->window());
    };
    if (takes(row)) return row;
    for (QWidget* child : row->findChildren<QWidget*>()) {
        if (takes(child)) return child;
    }
    return nullptr;
}

}  // namespace orvan::ui

#pragma once

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/design/KeyedRows.h"

class QVBoxLayout;

namespace orvan::ui {

// A column of row widgets, one per key, kept in line with a keyed list. A row whose key stays keeps its widget,
// and with it focus, hover and whatever the person did to it; only rows new to the list are built, only rows
// reported changed are updated, removed rows go (also from inside their own click), and moved rows are moved.
// The focus of a removed row stays in the column: with the first row from its place on that takes it, else
// with the column itself. Tab goes through the rows in their order, also through rows made or moved later: it
// comes to them from what precedes the column in the window's focus chain and goes on to what follows it.
// Nothing is built or laid out anew for a change to a row's value alone.
class RowStack : public QWidget {
public:
    // Builds the widget of the new list's row at `index`.
    using Make = std::function<QWidget*(std::size_t index)>;
    // Brings a kept row's widget up to the new list's row at `index`.
    using Update = std::function<void(QWidget* row, std::size_t index)>;

    explicit RowStack(QWidget* parent = nullptr);

    // The column's layout: its margins and spacing are the owner's; items added after the rows stay after them.
    QVBoxLayout* column() const { return layout_; }

    // Brings the rows to `keys` (unique), given what changed since the last call (a model's KeyedRows tells it).
    void apply(const std::vector<std::string>& keys, const RowDiff& diff, const Make& make, const Update& update);

    std::size_t count() const { return rows_.size(); }
    QWidget* rowAt(std::size_t index) const { return rows_[index]; }
    QWidget* row(std::string_view key) const;
    const std::vector<std::string>& keys() const { return keys_; }

    // The row, or the first widget in it, that Tab can reach; none when nothing in it takes the focus.
    static QWidget* firstTabStop(QWidget* row);

private:
    // The index of the removed row that holds the window's focus, if one does.
    std::optional<std::size_t> removedFocusRow(const RowDiff& diff) const;
    // Puts the Tab stops of the rows at `placed` (ascending indexes, made or moved) where their rows now stand.
    void orderTabStops(const std::vector<std::size_t>& placed);

    QVBoxLayout* layout_;
    std::vector<std::string> keys_;
    std::vector<QWidget*> rows_;
};

}  // namespace orvan::ui

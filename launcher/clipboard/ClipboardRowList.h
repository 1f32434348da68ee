#pragma once

// ClipboardRowList: the Clipboard tab's column of rows, one per key, all of one height, inside a scroll area.
// Only the rows in and near the part the scroll area shows are built; the rest are room of the right height,
// built when a scroll or a resize brings them near, and rows that move far out of sight go (unless they hold
// the focus). A built row whose key stays keeps its widget, and with it focus and hover; only rows reported
// changed are brought up to date, so a change to the list touches the rows it changed and the scroll stays.

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QScrollArea;

namespace orvan {

class ClipboardRowList final : public QWidget {
public:
    // Builds the widget of the row at `index` of the current list.
    using Make = std::function<QWidget*(std::size_t index)>;
    // Brings a built row's widget up to the row at `index` of the current list.
    using Update = std::function<void(QWidget* row, std::size_t index)>;

    ClipboardRowList(QScrollArea& area, int rowHeight, int spacing, Make make, Update update,
                     QWidget* parent = nullptr);
    ~ClipboardRowList() override;

    // Brings the list to `keys` (unique); `same(oldIndex, newIndex)` tells a kept row that did not change.
    void apply(std::vector<std::string> keys, const std::function<bool(std::size_t, std::size_t)>& same);

    std::size_t count() const { return keys_.size(); }
    const std::vector<std::string>& keys() const { return keys_; }
    // The built widget of the row at `index` or with `key`; null while it is not built.
    QWidget* rowAt(std::size_t index) const;
    QWidget* row(std::string_view key) const;
    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    std::optional<std::size_t> indexOf(const std::string& key) const;
    // How many rows are built.
    std::size_t builtCount() const { return built_.size(); }
    // The top of the row at `index`, in this widget's coordinates.
    int rowTop(std::size_t index) const { return static_cast<int>(index) * (rowHeight_ + spacing_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the rows near the shown part, places every built row, and (with `letGo`) lets the far ones go.
    void place(bool letGo = true);

    QPointer<QWidget> viewport_;  // the scroll area's
    int rowHeight_;
    int spacing_;
    Make make_;
    Update update_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, std::size_t> index_;  // key → position in keys_
    // Looked up by a key's view as well as by the key.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, QWidget*, KeyHash, std::equal_to<>> built_;  // key → its widget
    bool placing_ = false;
};

}  // namespace orvan

#include "launcher/clipboard/ClipboardRowList.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "ui/qt/Retire.h"

namespace orvan {

namespace {

// Rows are built this far beyond the shown part on either side, and let go only twice as far away: a scroll by
// a wheel step or a page finds its rows built, and scrolling back and forth does not build the same rows again.
constexpr int kMinimumReach = 600;

}  // namespace

ClipboardRowList::ClipboardRowList(QScrollArea& area, int rowHeight, int spacing, Make make, Update update,
                                   QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), spacing_(spacing), make_(std::move(make)), update_(std::move(update)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport_ = area.viewport();
    viewport_->installEventFilter(this);
    QObject::connect(area.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
}

ClipboardRowList::~ClipboardRowList() = default;

void ClipboardRowList::apply(std::vector<std::string> keys, const std::function<bool(std::size_t, std::size_t)>& same) {
    std::unordered_map<std::string, std::size_t> next;
    next.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) next.emplace(keys[i], i);
    std::vector<std::pair<QWidget*, std::size_t>> changed;
    for (auto it = built_.begin(); it != built_.end();) {
        const auto found = next.find(it->first);
        if (found == next.end()) {
            ui::retire(it->second);
            it = built_.erase(it);
            continue;
        }
        if (!same(index_.at(it->first), found->second)) changed.emplace_back(it->second, found->second);
        ++it;
    }
    const bool resized = keys.size() != keys_.size();
    keys_ = std::move(keys);
    index_ = std::move(next);
    for (const auto& [row, index] : changed) update_(row, index);
    if (resized) updateGeometry();
    // Nothing is let go here: until the layout has answered the new height, the shown part may be measured on
    // the old one (a shorter list scrolls back), and the rows kept for it would look far away.
    place(false);
}

QWidget* ClipboardRowList::rowAt(std::size_t index) const { return index < keys_.size() ? row(keys_[index]) : nullptr; }

QWidget* ClipboardRowList::row(std::string_view key) const {
    const auto it = built_.find(key);
    return it == built_.end() ? nullptr : it->second;
}

std::optional<std::size_t> ClipboardRowList::indexOf(const std::string& key) const {
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

QSize ClipboardRowList::sizeHint() const {
    const int count = static_cast<int>(keys_.size());
    return {0, count == 0 ? 0 : count * (rowHeight_ + spacing_) - spacing_};
}

void ClipboardRowList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool ClipboardRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ClipboardRowList::place(bool letGo) {
    if (placing_) return;
    placing_ = true;
    const int stride = rowHeight_ + spacing_;
    // The part the scroll area shows, in this widget's coordinates (the top rows until it is in the area).
    QWidget* viewport = viewport_;
    int top = 0;
    int height = 0;
    if (viewport != nullptr && viewport->isAncestorOf(this)) {
        top = mapFrom(viewport, QPoint(0, 0)).y();
        height = viewport->height();
        // A list that just became shorter is measured before the area scrolls back onto it.
        top = std::min(top, std::max(0, this->height() - height));
    }
    const int reach = std::max(height, kMinimumReach);
    const auto rowsTo = [&](int y) { return y < 0 ? -1 : y / stride; };
    const int count = static_cast<int>(keys_.size());
    const int first = std::max(0, rowsTo(top - reach));
    const int last = std::min(count - 1, rowsTo(top + height + reach));
    const int keepFirst = rowsTo(top - 2 * reach);
    const int keepLast = rowsTo(top + height + 2 * reach);

    // Far rows go, unless one holds the focus.
    QWidget* focus = QApplication::focusWidget();
    for (auto it = built_.begin(); it != built_.end();) {
        const int index = static_cast<int>(index_.at(it->first));
        const bool far = index < keepFirst || index > keepLast;
        const bool focused = focus != nullptr && (it->second == focus || it->second->isAncestorOf(focus));
        if (letGo && far && !focused) {
            ui::retire(it->second);
            it = built_.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        const std::string& key = keys_[static_cast<std::size_t>(index)];
        if (built_.count(key)) continue;
        QWidget* row = make_(static_cast<std::size_t>(index));
        row->setParent(this);
        row->show();
        built_.emplace(key, row);
    }
    for (const auto& [key, row] : built_) {
        const QRect place(0, rowTop(index_.at(key)), width(), rowHeight_);
        if (row->geometry() != place) row->setGeometry(place);
    }
    placing_ = false;
}

}  // namespace orvan

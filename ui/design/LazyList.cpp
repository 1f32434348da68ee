#include "ui/design/LazyList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "ui/design/RowStack.h"
#include "ui/qt/Retire.h"
#include "ui/qt/TabChain.h"

namespace orvan::ui {

namespace {

bool holds(const QWidget* row, const QWidget* focus) {
    return focus != nullptr && (row == focus || row->isAncestorOf(focus));
}

}  // namespace

LazyList::LazyList(Rows rows, QWidget* parent) : LazyList(std::move(rows), Options{}, parent) {}

LazyList::LazyList(Rows rows, Options options, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)), options_(options) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The list draws nothing of its own and its rows stand from the top: growing, only the room it gains is
    // painted (a row placed anew paints itself), not every row in view again.
    setAttribute(Qt::WA_StaticContents);
}

LazyList::~LazyList() = default;

void LazyList::addAtEnd(const std::vector<std::string>& keys, std::size_t first) {
    // The rows that stand keep their slots, index and tops.
    const std::size_t from = keys_.size();
    const std::size_t count = keys.size() - first;
    slots_.resize(from + count);
    for (std::size_t j = 0; j < count; ++j) {
        keys_.push_back(keys[first + j]);
        index_.emplace(keys_.back(), from + j);
        setHeight(from + j, estimate(from + j));
    }
    settledTo_ = std::min(settledTo_, from);
}

void LazyList::apply(const std::vector<std::string>& keys, const RowDiff& diff) {
    findScrollArea();
    // A removed row holding the window's focus: the list holds it while the rows change (a hidden focus widget
    // would hand it to whatever follows in the window's chain), then gives it to the first row from that place on
    // that takes it.
    const std::optional<std::size_t> focusedGone = removedFocusRow(diff);
    if (focusedGone) setFocus(Qt::OtherFocusReason);
    std::vector<std::string> before;
    const bool appended = diff.removed.empty() && diff.moved.empty() && !diff.inserted.empty() &&
                          diff.inserted.front() == keys_.size() &&
                          diff.inserted.size() == keys.size() - std::min(keys.size(), keys_.size());
    if (appended) {
        addAtEnd(keys, keys_.size());
    } else if (diff.reshaped()) {
        std::vector<bool> removed(slots_.size(), false);
        for (const std::size_t i : diff.removed) removed[i] = true;
        if (anchor_) {
            // The row looked at goes: the first that stays from its place on keeps what is seen.
            const auto at = index_.find(anchor_->key);
            if (at != index_.end() && removed[at->second]) takeAnchor(&removed);
        }
        for (const std::size_t i : diff.removed) {
            if (slots_[i].widget == nullptr) continue;
            retire(slots_[i].widget);
            --built_;
        }
        std::vector<Slot> next(keys.size());
        for (std::size_t j = 0; j < keys.size(); ++j) {
            const auto found = index_.find(keys[j]);
            if (found != index_.end() && !removed[found->second]) next[j] = slots_[found->second];
        }
        before = std::exchange(keys_, keys);
        index_.clear();
        index_.reserve(keys_.size());
        for (std::size_t j = 0; j < keys_.size(); ++j) index_.emplace(keys_[j], j);
        slots_ = std::move(next);
        settledTo_ = 0;
        if (!diff.moved.empty()) chainStale_ = true;
        for (const std::size_t j : diff.inserted) setHeight(j, estimate(j));
    }
    for (const std::size_t j : diff.changed) {
        Slot& slot = slots_[j];
        if (slot.widget == nullptr) {
            setHeight(j, estimate(j));
            continue;
        }
        if (rows_.update) rows_.update(slot.widget, j);
        setHeight(j, measure(slot.widget));
    }
    // Nothing is let go here: until the layout has answered the new height, the shown part may be measured on
    // the old one (a shorter list scrolls back), and the rows kept for it would look far away.
    layoutRows(false);
    if (focusedGone) {
        // The place the gone row stood at: after the last row before it that stays.
        std::size_t from = 0;
        for (std::size_t i = *focusedGone; i-- > 0;) {
            if (const auto at = indexOf(before[i])) {
                from = *at + 1;
                break;
            }
        }
        for (std::size_t j = from; j < slots_.size() && hasFocus(); ++j) {
            if (slots_[j].widget == nullptr) continue;
            if (QWidget* taker = RowStack::firstTabStop(slots_[j].widget)) taker->setFocus(Qt::OtherFocusReason);
        }
    }
}

std::optional<std::size_t> LazyList::indexOf(std::string_view key) const {
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

QWidget* LazyList::rowAt(std::size_t index) const { return index < slots_.size() ? slots_[index].widget : nullptr; }

QWidget* LazyList::row(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : slots_[found->second].widget;
}

std::vector<std::size_t> LazyList::builtRows() const {
    std::vector<std::size_t> out;
    out.reserve(built_);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].widget != nullptr) out.push_back(i);
    return out;
}

int LazyList::rowTop(std::size_t index) const {
    settle();
    return tops_[index];
}

QWidget* LazyList::build(std::size_t index) {
    if (index >= slots_.size()) return nullptr;
    if (slots_[index].widget == nullptr) {
        buildAt(index);
        layoutRows(false);
    }
    return slots_[index].widget;
}

void LazyList::ensureVisible(std::string_view key) {
    const std::optional<std::size_t> index = indexOf(key);
    if (!index || !findScrollArea()) return;
    settle();
    const int top = mapTo(viewport_, QPoint(0, tops_[*index])).y();
    const int bottom = top + slots_[*index].height;
    const int height = viewport_->height();
    int by = 0;
    if (top < 0) by = top;
    else if (bottom > height) by = std::min(top, bottom - height);
    if (by != 0) bar_->setValue(bar_->value() + by);
}

QSize LazyList::sizeHint() const {
    settle();
    return {0, total_};
}

bool LazyList::event(QEvent* event) {
    // A built row asked for another size (its parent has no layout, so the request comes here).
    if (event->type() == QEvent::LayoutRequest) remeasure();
    return QWidget::event(event);
}

void LazyList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutRows(true);
}

void LazyList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Rows do not ask for their sizes while the list is hidden: measure them again.
    measuredWidth_ = -1;
    layoutRows(false);
}

void LazyList::remeasure(const QWidget* only) {
    bool changed = false;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].widget == nullptr || (only != nullptr && slots_[i].widget != only)) continue;
        const int height = measure(slots_[i].widget);
        changed = changed || height != slots_[i].height;
        setHeight(i, height);
    }
    if (changed) layoutRows(false);
}

void LazyList::reachArea() {
    // The list's new height goes up to the scroll area now: left to the event loop, each layout on the way would
    // take a pass of its own, and the window would be painted once for the grown row and again for each step up
    // to the area's new range (and the owner's scroll to the list's end), every part of the rows in view each time.
    auto* area = viewport_ != nullptr ? qobject_cast<QScrollArea*>(viewport_->parentWidget()) : nullptr;
    QWidget* content = area != nullptr ? area->widget() : nullptr;
    if (content == nullptr || content->layout() == nullptr) return;
    content->layout()->activate();
    QCoreApplication::sendPostedEvents(content, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(viewport_, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(area, QEvent::LayoutRequest);
}

bool LazyList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched != viewport_) {
        // A built row's layout asks again (a part of it grew): laid out and placed now, rather than once its
        // request has come up to the list a pass of the event loop later.
        auto* row = static_cast<QWidget*>(watched);
        if (row->parentWidget() == this && row->layout() != nullptr) {
            row->layout()->activate();
            remeasure(row);
        }
        return false;
    }
    if (watched == viewport_ && event->type() == QEvent::Resize) layoutRows(true);
    return QWidget::eventFilter(watched, event);
}

bool LazyList::findScrollArea() {
    if (viewport_ != nullptr && bar_ != nullptr && viewport_->isAncestorOf(this)) return true;
    if (viewport_ != nullptr) viewport_->removeEventFilter(this);
    if (bar_ != nullptr) QObject::disconnect(bar_, nullptr, this, nullptr);
    viewport_ = nullptr;
    bar_ = nullptr;
    anchor_.reset();
    for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (area == nullptr || !area->viewport()->isAncestorOf(this)) continue;
        // The area itself is not kept: while it is destroyed, its viewport and bar still report here.
        viewport_ = area->viewport();
        bar_ = area->verticalScrollBar();
        viewport_->installEventFilter(this);
        endFollowed_ = true;
        QObject::connect(bar_, &QScrollBar::valueChanged, this, [this] {
            if (scrolling_) return;
            // Scrolled away from the end, the list stops following it; back at the end, it follows again. A change
            // of range alone changes neither: the owner brings the area to the new end.
            endFollowed_ = bar_->value() >= bar_->maximum();
            takeAnchor();
            layoutRows(true);
        });
        QObject::connect(bar_, &QScrollBar::rangeChanged, this, [this] { layoutRows(false); });
        return true;
    }
    return false;
}

std::optional<LazyList::Shown> LazyList::shown() {
    if (!findScrollArea()) return std::nullopt;
    Shown seen{mapFrom(viewport_, QPoint(0, 0)).y(), viewport_->height()};
    // Where the anchor puts it, when the area's range cannot follow yet.
    if (anchor_) {
        if (const auto at = index_.find(anchor_->key); at != index_.end())
            seen.top = tops_[at->second] + anchor_->offset;
    }
    return seen;
}

bool LazyList::atEnd() const { return options_.followsEnd && bar_ != nullptr && endFollowed_; }

void LazyList::layoutRows(bool letGo) {
    if (laying_) return;
    laying_ = true;
    if (width() != measuredWidth_) {
        measuredWidth_ = width();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].widget != nullptr) setHeight(i, measure(slots_[i].widget));
            else setHeight(i, estimate(i));
        }
    }
    // Rows built near the shown part may differ from their estimates, which moves the rows after them and, to
    // keep the anchor in place, the shown part: a few rounds settle it.
    std::optional<Shown> seen;
    int reach = 0;
    for (int round = 0; round < 4; ++round) {
        settle();
        if (total_ != hinted_) {
            hinted_ = total_;
            updateGeometry();
            heightChanged_ = true;
        }
        keepAnchor();
        seen = shown();
        std::size_t first = 0;
        std::size_t end = slots_.size();
        std::size_t firstSeen = 0;
        std::size_t endSeen = slots_.size();
        if (seen) {
            // A list that just became shorter is measured before the area scrolls back onto it; one that follows
            // its end is measured where the area goes next.
            const int top =
                atEnd() ? std::max(0, total_ - seen->height) : std::min(seen->top, std::max(0, total_ - seen->height));
            reach = std::max(seen->height, options_.reach);
            first = rowAtY(top - reach);
            end = slots_.empty() ? 0 : rowAtY(top + seen->height + reach) + 1;
            firstSeen = rowAtY(top);
            endSeen = slots_.empty() ? 0 : rowAtY(top + seen->height) + 1;
        } else if (!isVisible()) {
            end = 0;  // not known yet where it is seen from
        }
        if (options_.deferReach && seen && !reachPending_ && !reachingNow_) {
            // A jump: more than a few rows of the reach are not built. The ones in view are built now.
            std::size_t missing = 0;
            for (std::size_t i = first; i < end && missing <= 4; ++i)
                if (slots_[i].widget == nullptr && (i < firstSeen || i >= endSeen)) ++missing;
            if (missing > 4) {
                reachPending_ = true;
                QTimer::singleShot(0, this, [this] {
                    reachPending_ = false;
                    reachingNow_ = true;
                    layoutRows(false);
                    reachingNow_ = false;
                });
            }
        }
        if (reachPending_) {
            first = std::max(first, firstSeen);
            end = std::min(end, endSeen);
        }
        bool moved = false;
        for (std::size_t i = first; i < end; ++i) {
            if (slots_[i].widget != nullptr) continue;
            const int estimated = slots_[i].height;
            buildAt(i);
            moved = moved || slots_[i].height != estimated;
        }
        if (!moved) break;
    }
    settle();
    if (letGo && options_.letGo && seen) {
        const int keepTop = seen->top - 2 * reach;
        const int keepBottom = seen->top + seen->height + 2 * reach;
        const QWidget* focus = window()->focusWidget();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            QWidget* row = slots_[i].widget;
            if (row == nullptr || holds(row, focus)) continue;
            if (tops_[i] + slots_[i].height >= keepTop && tops_[i] <= keepBottom) continue;
            retire(row);
            slots_[i].widget = nullptr;
            --built_;
        }
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        QWidget* row = slots_[i].widget;
        if (row == nullptr) continue;
        const QRect place(0, tops_[i], width(), slots_[i].height);
        if (row->geometry() != place) row->setGeometry(place);
    }
    if (total_ != hinted_) {
        hinted_ = total_;
        updateGeometry();
        heightChanged_ = true;
    }
    if (chainStale_) orderTabChain();
    std::vector<std::pair<QWidget*, std::size_t>> fresh;
    for (const std::size_t i : std::exchange(fresh_, {})) {
        if (QWidget* row = slots_[i].widget) {
            row->show();
            fresh.emplace_back(row, i);
        }
    }
    laying_ = false;
    if (std::exchange(heightChanged_, false)) reachArea();
    if (!rows_.built) return;
    for (const auto& [row, i] : fresh) {
        // A hook may change the list: the rest are told only while they stand where they were built.
        if (i < slots_.size() && slots_[i].widget == row) rows_.built(row, i);
    }
}

QWidget* LazyList::buildAt(std::size_t index) {
    QWidget* row = rows_.make(index);
    if (row->parentWidget() != this) row->setParent(this);
    row->installEventFilter(this);
    slots_[index].widget = row;
    ++built_;
    setHeight(index, measure(row));
    fresh_.push_back(index);
    chainStale_ = true;
    return row;
}

int LazyList::measure(QWidget* row) const {
    const int width =
        std::clamp(this->width(), row->minimumWidth(), std::max(row->minimumWidth(), row->maximumWidth()));
    int height = row->hasHeightForWidth() ? row->heightForWidth(width) : -1;
    if (height < 0) height = row->sizeHint().height();
    return std::clamp(height, row->minimumHeight(), std::max(row->minimumHeight(), row->maximumHeight()));
}

int LazyList::estimate(std::size_t index) const { return rows_.estimate(index, width()); }

void LazyList::setHeight(std::size_t index, int height) {
    Slot& slot = slots_[index];
    if (slot.height == height) return;
    slot.height = height;
    settledTo_ = std::min(settledTo_, index + 1);
}

void LazyList::settle() const {
    const std::size_t count = slots_.size();
    tops_.resize(count);
    for (std::size_t i = settledTo_; i < count; ++i)
        tops_[i] = i == 0 ? 0 : tops_[i - 1] + slots_[i - 1].height + options_.spacing;
    settledTo_ = count;
    total_ = count == 0 ? 0 : tops_[count - 1] + slots_[count - 1].height;
}

std::size_t LazyList::rowAtY(int y) const {
    if (tops_.empty()) return 0;
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return after == tops_.begin() ? 0 : static_cast<std::size_t>(after - tops_.begin()) - 1;
}

void LazyList::takeAnchor(const std::vector<bool>* removed) {
    anchor_.reset();
    if (viewport_ == nullptr || bar_ == nullptr || slots_.empty()) return;
    // At the top, rows inserted above are shown; at the end of a list that follows it, rows added below.
    if (bar_->value() <= bar_->minimum() || atEnd()) return;
    settle();
    const int top = mapFrom(viewport_, QPoint(0, 0)).y();
    std::size_t i = rowAtY(top);
    // In the spacing under a row: the next one is the first in view.
    if (tops_[i] + slots_[i].height <= top && i + 1 < slots_.size()) ++i;
    if (removed != nullptr) {
        std::size_t kept = i;
        while (kept < slots_.size() && (*removed)[kept]) ++kept;
        if (kept == slots_.size()) {
            kept = i;
            while (kept > 0 && (*removed)[kept]) --kept;
            if ((*removed)[kept]) return;
        }
        i = kept;
    }
    anchor_ = Anchor{keys_[i], top - tops_[i]};
}

void LazyList::keepAnchor() {
    if (!anchor_ || viewport_ == nullptr || bar_ == nullptr) return;
    const auto at = index_.find(anchor_->key);
    if (at == index_.end()) {
        anchor_.reset();
        return;
    }
    const int top = mapFrom(viewport_, QPoint(0, 0)).y();
    const int by = tops_[at->second] + anchor_->offset - top;
    if (by == 0) return;
    // Until the area's range has room for the list's new height, the scroll falls short: the change of range
    // brings the anchor here again.
    scrolling_ = true;
    bar_->setValue(bar_->value() + by);
    scrolling_ = false;
}

std::optional<std::size_t> LazyList::removedFocusRow(const RowDiff& diff) const {
    const QWidget* focused = window()->focusWidget();
    if (focused == nullptr || !isAncestorOf(focused)) return std::nullopt;
    for (const std::size_t i : diff.removed) {
        if (slots_[i].widget != nullptr && holds(slots_[i].widget, focused)) return i;
    }
    return std::nullopt;
}

void LazyList::orderTabChain() {
    chainStale_ = false;
    std::vector<QWidget*> rows;
    rows.reserve(slots_.size());
    for (const Slot& slot : slots_) {
        if (slot.widget != nullptr) rows.push_back(slot.widget);
    }
    orderTabStops(this, rows);
}

}  // namespace orvan::ui

#pragma once

// Lists whose rows keep stable keys, and what changed between two of them: the ground of views that update
// only the rows that changed. No Qt here, so a model can hold its rows in a KeyedRows and be tested plainly.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Observable.h"

namespace orvan::ui {

// What turns one keyed list into another. Positions are indexes: `removed` into the old list, the others into
// the new one; each in ascending order. A row whose key is in both lists is kept: it is `changed` when its
// value differs, and `moved` when it left the longest run of kept rows that stay in their relative order.
struct RowDiff {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> inserted;
    std::vector<std::size_t> moved;
    std::vector<std::size_t> changed;

    // The diff from no rows to `count` rows, every one inserted: what a view applies to show a model's rows
    // for the first time.
    static RowDiff allInserted(std::size_t count) {
        RowDiff diff;
        diff.inserted.reserve(count);
        for (std::size_t i = 0; i < count; ++i) diff.inserted.push_back(i);
        return diff;
    }

    bool empty() const { return removed.empty() && inserted.empty() && moved.empty() && changed.empty(); }
    // Whether the rows' order or membership changed (not only their values).
    bool reshaped() const { return !removed.empty() || !inserted.empty() || !moved.empty(); }
    bool operator==(const RowDiff&) const = default;
};

// The diff between two lists of keys, where `same(oldIndex, newIndex)` tells whether a kept row's value is
// unchanged. Keys are unique within each list. O(n log n).
inline RowDiff diffKeys(const std::vector<std::string>& before, const std::vector<std::string>& after,
                        const std::function<bool(std::size_t, std::size_t)>& same) {
    RowDiff diff;
    std::unordered_map<std::string_view, std::size_t> oldIndex;
    oldIndex.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) oldIndex.emplace(before[i], i);

    // Old positions of the kept rows, in new order; their longest increasing run stays in place.
    std::vector<std::size_t> keptNew;
    std::vector<std::size_t> keptOld;
    std::vector<bool> kept(before.size(), false);
    for (std::size_t j = 0; j < after.size(); ++j) {
        const auto found = oldIndex.find(after[j]);
        if (found == oldIndex.end()) {
            diff.inserted.push_back(j);
            continue;
        }
        kept[found->second] = true;
        keptNew.push_back(j);
        keptOld.push_back(found->second);
        if (!same(found->second, j)) diff.changed.push_back(j);
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!kept[i]) diff.removed.push_back(i);

    // Longest increasing subsequence of keptOld (patience sorting with back links).
    std::vector<std::size_t> tails;  // indexes into keptOld
    std::vector<std::ptrdiff_t> back(keptOld.size(), -1);
    for (std::size_t k = 0; k < keptOld.size(); ++k) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), keptOld[k],
                                         [&](std::size_t t, std::size_t value) { return keptOld[t] < value; });
        if (at != tails.begin()) back[k] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end()) tails.push_back(k);
        else *at = k;
    }
    std::vector<bool> staying(keptOld.size(), false);
    for (std::ptrdiff_t k = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); k >= 0; k = back[k])
        staying[static_cast<std::size_t>(k)] = true;
    for (std::size_t k = 0; k < keptNew.size(); ++k)
        if (!staying[k]) diff.moved.push_back(keptNew[k]);
    return diff;
}

// A model's list of rows with stable keys. set() replaces the rows and tells the observers what changed,
// when anything did. Main thread only.
template <class Row>
class KeyedRows {
public:
    using KeyOf = std::function<std::string(const Row&)>;

    explicit KeyedRows(KeyOf key) : key_(std::move(key)) {}

    const std::vector<Row>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    const Row& operator[](std::size_t index) const { return rows_[index]; }
    std::string key(const Row& row) const { return key_(row); }
    // The rows' keys, in order (kept with the rows: a long list's are not made again at every change).
    const std::vector<std::string>& keys() const { return keys_; }

    // Replaces the rows; returns what changed (and reports it when anything did).
    RowDiff set(std::vector<Row> rows) {
        std::vector<std::string> keys;
        keys.reserve(rows.size());
        for (const Row& row : rows) keys.push_back(key_(row));
        return set(std::move(rows), std::move(keys));
    }
    // The same, for a caller that made each row's key already: keys[i] is key(rows[i]).
    RowDiff set(std::vector<Row> rows, std::vector<std::string> keys) {
        RowDiff diff;
        if (keys == keys_) {
            // The same keys in the same order (a list whose rows only moved on): no key is looked up.
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (!(rows_[i] == rows[i])) diff.changed.push_back(i);
        } else {
            diff = diffKeys(keys_, keys, [&](std::size_t i, std::size_t j) { return rows_[i] == rows[j]; });
        }
        rows_ = std::move(rows);
        keys_ = std::move(keys);
        if (!diff.empty()) {
            last_ = diff;
            changes_.notify();
        }
        return diff;
    }

    // Adds rows after the ones that stand, which stay as they are (a transcript, a log); their keys are new to the
    // list. Reports them inserted. The work grows with the rows added, not with the list.
    RowDiff append(std::vector<Row> rows) {
        RowDiff diff;
        diff.inserted.reserve(rows.size());
        for (Row& row : rows) {
            diff.inserted.push_back(rows_.size());
            keys_.push_back(key_(row));
            rows_.push_back(std::move(row));
        }
        if (!diff.empty()) {
            last_ = diff;
            changes_.notify();
        }
        return diff;
    }

    // Replaces rows in place, each given by its index with its new value under the same key; reports those whose
    // value changed (and notifies when any did). The work grows with the rows given, not with the list: a change
    // known to touch a few rows (a streamed answer's) costs the same in a list of ten rows and of a thousand.
    RowDiff update(std::vector<std::pair<std::size_t, Row>> changes) {
        RowDiff diff;
        for (auto& [index, row] : changes) {
            if (rows_[index] == row) continue;
            keys_[index] = key_(row);
            rows_[index] = std::move(row);
            diff.changed.push_back(index);
        }
        std::sort(diff.changed.begin(), diff.changed.end());
        diff.changed.erase(std::unique(diff.changed.begin(), diff.changed.end()), diff.changed.end());
        if (!diff.empty()) {
            last_ = diff;
            changes_.notify();
        }
        return diff;
    }

    // Replaces the value of the row at `index`, whose key stays the same: no list is compared, so a change to one
    // row of a long list costs one row. Returns what changed (and reports it when anything did).
    RowDiff replace(std::size_t index, Row row) {
        std::vector<std::pair<std::size_t, Row>> one;
        one.emplace_back(index, std::move(row));
        return update(std::move(one));
    }

    // The observers read lastDiff() in their callback.
    [[nodiscard]] Observable::Subscription observe(std::function<void()> callback) const {
        return changes_.observe(std::move(callback));
    }
    const RowDiff& lastDiff() const { return last_; }

private:
    KeyOf key_;
    std::vector<Row> rows_;
    std::vector<std::string> keys_;  // key_(rows_[i]) for each row
    RowDiff last_;
    Observable changes_;
};

}  // namespace orvan::ui

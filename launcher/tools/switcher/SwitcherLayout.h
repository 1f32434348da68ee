#pragma once

// The window switcher's arithmetic: the grid its cards fit in, the most-recently-used list that orders
// them, and the wrap-around step of the selection.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace orvan {

struct SwitcherSize {
    double width = 0;
    double height = 0;
    bool operator==(const SwitcherSize&) const = default;
};

// The cards of `count` windows fitted into a width x height area: full-size cards (220 x 180, 10 apart) in
// as many columns as fit (at most 5 from six windows on, at most one per window below that), shrunk
// uniformly when the rows do not fit, trying more columns while that scales better.
struct SwitcherLayout {
    static constexpr double kCardWidth = 220;
    static constexpr double kCardHeight = 180;
    static constexpr double kSpacing = 10;

    int columns = 1;
    int rows = 1;
    SwitcherSize cardSize{kCardWidth, kCardHeight};
    SwitcherSize size;  // the whole panel

    SwitcherLayout(int count, double width, double height);
};

// Keys most recent first, without duplicates, at most `limit`.
template <class Key, class Hash = std::hash<Key>>
struct SwitcherRecency {
    std::vector<Key> keys;
    std::size_t limit = 256;

    // Records a use: the key moves (or comes) to the front; the oldest fall off past the limit.
    void touch(const Key& key) {
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
        keys.insert(keys.begin(), key);
        if (keys.size() > limit) keys.resize(limit);
    }

    // The items, those with a known key first in recency order, the rest after them in the order given.
    template <class Item, class KeyOf>
    std::vector<Item> ordered(std::vector<Item> items, KeyOf keyOf) const {
        std::unordered_map<Key, std::size_t, Hash> position;
        for (std::size_t i = 0; i < keys.size(); ++i) position.emplace(keys[i], i);
        const std::size_t unknown = keys.size();
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            const auto pa = position.find(keyOf(a));
            const auto pb = position.find(keyOf(b));
            return (pa == position.end() ? unknown : pa->second) < (pb == position.end() ? unknown : pb->second);
        });
        return items;
    }
};

// (index + delta) wrapped into 0 ..< count; 0 when count is below 1.
int wrapIndex(int index, int delta, int count);

}  // namespace orvan

#pragma once

// A map kept as one sorted array: lookups by binary search, walks in key order over contiguous memory. For maps
// that are walked whole far more often than they change (a walk of a node map waits on memory at each node);
// an insertion or removal moves the entries after it.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace orvan {

template <class Key, class Value, class Compare = std::less<Key>>
class FlatMap {
public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    FlatMap() = default;
    // Of entries in any order; of equal keys the first stays, as a map's insertion would keep it.
    FlatMap(std::initializer_list<value_type> entries) : entries_(entries) { settle(); }
    template <class It>
    FlatMap(It first, It last) : entries_(first, last) {
        settle();
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }

    iterator find(const Key& key) {
        const auto it = lowerBound(key);
        return it != entries_.end() && !less_(key, it->first) ? it : entries_.end();
    }
    const_iterator find(const Key& key) const { return const_cast<FlatMap*>(this)->find(key); }
    bool contains(const Key& key) const { return find(key) != end(); }

    Value& operator[](const Key& key) { return try_emplace(key).first->second; }

    template <class... Args>
    std::pair<iterator, bool> try_emplace(const Key& key, Args&&... args) {
        auto it = lowerBound(key);
        if (it != entries_.end() && !less_(key, it->first)) return {it, false};
        it = entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {it, true};
    }
    std::pair<iterator, bool> emplace(const Key& key, Value value) { return try_emplace(key, std::move(value)); }
    std::pair<iterator, bool> insert(value_type entry) { return try_emplace(entry.first, std::move(entry.second)); }
    // The entry after the one taken out.
    iterator erase(const_iterator it) { return entries_.erase(it); }
    std::size_t erase(const Key& key) {
        const auto it = find(key);
        if (it == entries_.end()) return 0;
        entries_.erase(it);
        return 1;
    }

    friend bool operator==(const FlatMap& a, const FlatMap& b) { return a.entries_ == b.entries_; }

private:
    iterator lowerBound(const Key& key) {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [this](const value_type& entry, const Key& k) { return less_(entry.first, k); });
    }
    void settle() {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [this](const value_type& a, const value_type& b) { return less_(a.first, b.first); });
        const auto equal = [this](const value_type& a, const value_type& b) {
            return !less_(a.first, b.first) && !less_(b.first, a.first);
        };
        entries_.erase(std::unique(entries_.begin(), entries_.end(), equal), entries_.end());
    }

    std::vector<value_type> entries_;
    [[no_unique_address]] Compare less_;
};

}  // namespace orvan

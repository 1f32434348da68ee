#pragma once

// Named concurrency budgets and the number of places each has.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orvan {

// The name of one budget, optionally narrowed by a scope (every scope of a name has its own places).
struct BudgetKey {
    std::string name;                  // selects the number of places
    std::optional<std::string> scope;  // e.g. the chat of a turn budget

    static BudgetKey capture() { return BudgetKey{"capture", std::nullopt}; }
    static BudgetKey streams() { return BudgetKey{"streams", std::nullopt}; }
    static BudgetKey uploads() { return BudgetKey{"uploads", std::nullopt}; }
    static BudgetKey cpu() { return BudgetKey{"cpu", std::nullopt}; }
    static BudgetKey workers() { return BudgetKey{"workers", std::nullopt}; }
    static BudgetKey insert() { return BudgetKey{"insert", std::nullopt}; }
    static BudgetKey quickAction() { return BudgetKey{"quick_action", std::nullopt}; }
    // One running turn per chat.
    static BudgetKey turn(std::string chat) { return BudgetKey{"turn", std::move(chat)}; }

    bool operator==(const BudgetKey&) const = default;
};

// The name alone, or "name:scope" ("turn:c42").
std::string toString(const BudgetKey& key);

// The number of places per budget name.
struct BudgetLimits {
    std::map<std::string, std::int64_t> places;

    // The places of the key's name; 1 when the name has no entry. The scope is never consulted.
    std::int64_t limit(const BudgetKey& key) const;

    // The Mac's budgets for `cores` active processors: capture 1, streams 32, uploads 4, cpu cores/2 when
    // cores > 3 (else 2), workers 4, insert 1, quick_action 1, turn 1.
    static BudgetLimits mac(long long cores);

    bool operator==(const BudgetLimits&) const = default;
};

}  // namespace orvan

template <>
struct std::hash<orvan::BudgetKey> {
    std::size_t operator()(const orvan::BudgetKey& key) const noexcept;
};

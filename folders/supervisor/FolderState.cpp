/*
 * Works out what a page shows of attached folders: the phase's name, the order by label and the
 * seconds left.
 */
#include "folders/supervisor/FolderState.h"

#include <algorithm>
#include <cmath>

#include "base/Collation.h"

namespace orvan {

// The variant's index picks the name, so the array must keep the order of Phase's alternatives.
std::string_view phaseName(const FolderState::Phase& phase) {
    static constexpr std::string_view kNames[] = {"queued", "counting", "reading", "indexed", "failed"};
    return kNames[phase.index()];
}

std::vector<FolderState> sortedByLabel(std::vector<FolderState> states, std::string_view locale) {
    auto collator = text::Collator::shared(locale, {.strength = text::CollationStrength::secondary, .numeric = true});
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(states.size());
    // Each key is built once and paired with its index, so sorting never moves the states
    // themselves.
    for (std::size_t i = 0; i < states.size(); ++i) keys.emplace_back(collator->sortKey(states[i].label), i);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FolderState> sorted;
    sorted.reserve(states.size());
    for (const auto& [key, index] : keys) sorted.push_back(std::move(states[index]));
    return sorted;
}

// With 3 of 10 files read in 10.9 seconds: 10 / 3 * 7 = 23.3, so 24.
std::optional<std::int64_t> secondsLeft(double elapsedSeconds, std::int64_t files, std::int64_t total) {
    if (files < 1 || total - files <= 0) return std::nullopt;
    const double elapsed = std::floor(elapsedSeconds);
    return static_cast<std::int64_t>(
        std::ceil(elapsed / static_cast<double>(files) * static_cast<double>(total - files)));
}

}  // namespace orvan

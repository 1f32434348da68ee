/*
 * Keeps at most one factory per section in a map, each stamped with a rising ticket. The ticket
 * ties an entry to the plug that made it and gives the listing its order, while lookups by key try
 * the windows' own sections first.
 */
#include "app/launch/WindowSections.h"

#include <algorithm>

namespace orvan {

Plug WindowSections::add(const WindowSection& section, Factory factory) {
    const std::uint64_t ticket = ++added_;
    factories_[section] = {ticket, std::move(factory)};
    return Plug([this, section, ticket] {
        // Registering a section twice gives, say, tickets 1 and 2; the first plug then finds 2 and
        // erases nothing. The callback uses this object, so it must run while the object lives.
        const auto found = factories_.find(section);
        if (found != factories_.end() && found->second.first == ticket) factories_.erase(found);
    });
}

QWidget* WindowSections::make(MainNavigation::Section section, WindowScene& scene, QWidget* parent) const {
    const auto found = factories_.find(section);
    // Calling an empty std::function would throw, so one counts as no factory.
    if (found == factories_.end() || !found->second.second) return nullptr;
    return found->second.second(scene, parent);
}

std::optional<WindowSection> WindowSections::find(std::string_view key) const {
    if (std::optional<WindowSection> own = windowsOwnSections().find(key)) return own;
    const auto found =
        std::ranges::find_if(factories_, [key](const auto& registered) { return registered.first.key() == key; });
    if (found == factories_.end()) return std::nullopt;
    return found->first;
}

std::vector<WindowSection> WindowSections::all() const {
    std::vector<WindowSection> sections = windowsOwnSections().all();
    std::vector<std::pair<std::uint64_t, WindowSection>> others;
    for (const auto& [section, registration] : factories_)
        if (!windowsOwnSections().find(section.key())) others.emplace_back(registration.first, section);
    // The map iterates in section order; sorting by ticket restores registration order, and a
    // section registered again moves to the end.
    std::ranges::sort(others, {}, &std::pair<std::uint64_t, WindowSection>::first);
    for (const auto& [ticket, section] : others) sections.push_back(section);
    return sections;
}

}  // namespace orvan

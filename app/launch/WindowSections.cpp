#include "app/launch/WindowSections.h"

namespace orvan {

Plug WindowSections::add(MainNavigation::Section section, Factory factory) {
    const std::uint64_t ticket = ++added_;
    factories_[section] = {ticket, std::move(factory)};
    return Plug([this, section, ticket] {
        const auto found = factories_.find(section);
        if (found != factories_.end() && found->second.first == ticket) factories_.erase(found);
    });
}

QWidget* WindowSections::make(MainNavigation::Section section, WindowScene& scene, QWidget* parent) const {
    const auto found = factories_.find(section);
    if (found == factories_.end() || !found->second.second) return nullptr;
    return found->second.second(scene, parent);
}

}  // namespace orvan

#pragma once

// The views of the main windows' sections, each made by the factory that the module showing it registered under
// its section, as the settings window's panes are made by theirs. The app holds one for its whole life, made
// before its modules, so that a module made before the windows registers its section as one made after them
// does; a registration lasts as long as its Plug. A section nobody registered, or whose factory gives nothing,
// shows its placeholder. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "app/launch/Socket.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class WindowScene;

class WindowSections {
public:
    using Factory = std::function<QWidget*(WindowScene& scene, QWidget* parent)>;

    WindowSections() = default;
    WindowSections(const WindowSections&) = delete;
    WindowSections& operator=(const WindowSections&) = delete;

    // `factory` makes the section's views from now on, until the plug goes (a later registration of the same
    // section takes over, and the earlier one's plug then leaves it in).
    [[nodiscard]] Plug add(MainNavigation::Section section, Factory factory);
    // The section's view in the scene's window; none when no factory serves the section.
    QWidget* make(MainNavigation::Section section, WindowScene& scene, QWidget* parent) const;
    bool has(MainNavigation::Section section) const { return factories_.contains(section); }

private:
    std::map<MainNavigation::Section, std::pair<std::uint64_t, Factory>> factories_;
    std::uint64_t added_ = 0;
};

}  // namespace orvan

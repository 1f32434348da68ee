#pragma once

// The main windows' sections, each registered by the module that shows it with the factory of its views, as the
// settings window's panes are made by theirs: the section (windows/roster/WindowSection.h) says what the roster,
// the scene and the sidebar know of it, so a new section is its constant and one registration. The app holds one
// for its whole life, made before its modules, so that a module made before the windows registers its section as
// one made after them does; a registration lasts as long as its Plug. The windows' own sections are known whether
// registered or not (a window stored on one is restored); one nobody registered, or whose factory gives nothing,
// shows its placeholder. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/launch/Socket.h"
#include "windows/scene/MainNavigation.h"

class QWidget;

namespace orvan {

class WindowScene;

class WindowSections final : public WindowSectionList {
public:
    using Factory = std::function<QWidget*(WindowScene& scene, QWidget* parent)>;

    WindowSections() = default;
    WindowSections(const WindowSections&) = delete;
    WindowSections& operator=(const WindowSections&) = delete;

    // `factory` makes the section's views from now on, until the plug goes (a later registration of the same
    // section takes over, and the earlier one's plug then leaves it in).
    [[nodiscard]] Plug add(const WindowSection& section, Factory factory);
    // The section's view in the scene's window; none when no factory serves the section.
    QWidget* make(MainNavigation::Section section, WindowScene& scene, QWidget* parent) const;
    bool has(MainNavigation::Section section) const { return factories_.contains(section); }

    // WindowSectionList: the windows' own sections, then the others registered now.
    std::optional<WindowSection> find(std::string_view key) const override;
    std::vector<WindowSection> all() const override;

private:
    std::map<WindowSection, std::pair<std::uint64_t, Factory>> factories_;
    std::uint64_t added_ = 0;
};

}  // namespace orvan

/*
 * Supplies the built-in section list: a fixed array searched linearly by key, behind one shared
 * instance.
 */
#include "windows/roster/WindowSection.h"

#include <algorithm>
#include <array>

namespace orvan {

namespace {

class WindowsOwnSections final : public WindowSectionList {
public:
    std::optional<WindowSection> find(std::string_view key) const override {
        // The key accessor is the projection, so the text is compared with each key exactly, case
        // included.
        const auto found = std::ranges::find(kOwn, key, &WindowSection::key);
        if (found == kOwn.end()) return std::nullopt;
        return *found;
    }
    std::vector<WindowSection> all() const override { return {kOwn.begin(), kOwn.end()}; }

private:
    static constexpr std::array kOwn = {WindowSection::chat,     WindowSection::recordings,
                                        WindowSection::canvas,   WindowSection::recentlyDeleted,
                                        WindowSection::discover, WindowSection::activity};
};

}  // namespace

const WindowSectionList& windowsOwnSections() {
    // Created on the first call and kept until the program ends, so callers may hold the
    // reference.
    static const WindowsOwnSections own;
    return own;
}

}  // namespace orvan

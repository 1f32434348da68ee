/*
 * Rebuilds every line from the content at each call and hands lines and keys, in the same order,
 * to the keyed rows. The highlight, empty text and message follow in their own observables, so an
 * observer of one can already read what was set before it.
 */
#include "launcher/panel/items/LauncherItemRows.h"

#include <utility>

namespace orvan {

std::string_view LauncherItemListTexts::empty(const std::string& selectedTab) {
    return selectedTab == "bexil-apps" ? noApplications : noActions;
}

void LauncherItemRows::set(LauncherItemListContent content) {
    std::vector<LauncherItemLine> lines;
    std::vector<std::string> keys;
    lines.reserve(content.items.size());
    keys.reserve(content.items.size());
    for (std::size_t i = 0; i < content.items.size(); ++i) {
        LauncherItem& item = content.items[i];
        LauncherItemLine line{
            .position = static_cast<int>(i),
            .highlighted = content.selectedIndex >= 0 && static_cast<std::size_t>(content.selectedIndex) == i};
        if (const Action* action = item.action()) {
            if (auto found = content.shortcuts.find(action->id); found != content.shortcuts.end())
                line.shortcut = found->second;
        }
        // The key is read before the item is moved into the line; afterwards its contents can no
        // longer be relied on.
        keys.push_back(item.id());
        line.item = std::move(item);
        lines.push_back(std::move(line));
    }
    // Taken before the lines are moved away.
    const bool none = lines.empty();
    rows_.set(std::move(lines), std::move(keys));
    selected_.set(content.selectedIndex);
    emptyText_.set(none ? std::string(LauncherItemListTexts::empty(content.selectedTab)) : std::string());
    message_.set(std::move(content.launcherError));
}

}  // namespace orvan

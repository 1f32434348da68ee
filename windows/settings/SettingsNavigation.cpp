/*
 * Setters store first and notify after, so observers read the new value; setSearch alone skips the
 * notice when nothing changed.
 */
#include "windows/settings/SettingsNavigation.h"

namespace orvan {

void SettingsNavigation::setPane(SettingsPane pane) {
    pane_ = pane;
    changes_.notify();
    // Must follow the store to pane_, which clearActionEditing tests.
    clearActionEditing();
}

void SettingsNavigation::setSearch(std::string search) {
    if (search == search_) return;
    search_ = std::move(search);
    changes_.notify();
}

void SettingsNavigation::clearActionEditing() {
    if (pane_ == SettingsPane::actions) return;
    setEditing(std::nullopt);
}

void SettingsNavigation::openActions(std::optional<ActionPlace> filter) {
    setEditing(std::nullopt);
    setActionsFilter(filter);
    // Comes last, so the pane appears with its edit and filter already settled.
    setPane(SettingsPane::actions);
}

void SettingsNavigation::setEditing(std::optional<ActionEditTarget> target) {
    editing_ = std::move(target);
    changes_.notify();
}

void SettingsNavigation::setActionsFilter(std::optional<ActionPlace> place) {
    filter_ = place;
    changes_.notify();
}

}  // namespace orvan

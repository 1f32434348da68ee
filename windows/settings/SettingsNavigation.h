#pragma once

// The settings window's one navigation state: the pane it shows, the text of its sidebar search, what the
// Actions pane edits and the place its list is narrowed to. Everything that shows a settings pane sets the
// pane here (and then shows the window); choosing any pane but Actions drops an open action edit. Nothing is
// stored: each run starts on General with an empty search. Main thread only.

#include <optional>
#include <string>

#include "base/Observable.h"
#include "core/actions/ActionsNavigation.h"
#include "windows/settings/SettingsPane.h"

namespace orvan {

class SettingsNavigation final : public ActionsNavigation {
public:
    SettingsPane pane() const { return pane_; }
    // Stores the pane, then always clears an action edit unless the pane is Actions.
    void setPane(SettingsPane pane);
    const std::string& search() const { return search_; }
    void setSearch(std::string search);
    // Sets `editing` to none unless the pane is Actions (also when it is none already).
    void clearActionEditing();
    // The Actions list narrowed to a place (none: every place), with no edit open.
    void openActions(std::optional<ActionPlace> filter);

    // ActionsNavigation
    const std::optional<ActionEditTarget>& editing() const override { return editing_; }
    void setEditing(std::optional<ActionEditTarget> target) override;
    std::optional<ActionPlace> actionsFilter() const override { return filter_; }
    void setActionsFilter(std::optional<ActionPlace> place) override;
    // Notified after any property changes.
    const Observable& changes() const override { return changes_; }

private:
    SettingsPane pane_ = SettingsPane::general;
    std::string search_;
    std::optional<ActionEditTarget> editing_;
    std::optional<ActionPlace> filter_;
    Observable changes_;
};

}  // namespace orvan

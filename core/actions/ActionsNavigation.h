#pragma once

// What the Actions pane edits and which place its list shows: the part of the settings window's navigation
// that the pane and the editor read and write. The settings window's navigation serves it; until that window
// exists the account window holds one of its own (ActionsNavigationState). Main thread only.

#include <optional>
#include <variant>

#include "base/Observable.h"
#include "core/actions/AccountAction.h"

namespace orvan {

// What the Actions pane's editor shows: an existing action, or a new one (for a place, or still to choose).
struct ActionEditTarget {
    struct New {
        std::optional<ActionPlace> place;
        bool operator==(const New&) const = default;
    };
    std::variant<AccountAction, New> value;

    static ActionEditTarget editing(AccountAction action) { return {std::move(action)}; }
    static ActionEditTarget newAction(std::optional<ActionPlace> place) { return {New{place}}; }
    const AccountAction* action() const { return std::get_if<AccountAction>(&value); }
    const New* newTarget() const { return std::get_if<New>(&value); }
    bool operator==(const ActionEditTarget&) const = default;
};

class ActionsNavigation {
public:
    virtual ~ActionsNavigation() = default;
    virtual const std::optional<ActionEditTarget>& editing() const = 0;
    virtual void setEditing(std::optional<ActionEditTarget> target) = 0;
    virtual std::optional<ActionPlace> actionsFilter() const = 0;
    virtual void setActionsFilter(std::optional<ActionPlace> place) = 0;
    // Notified after either changes.
    virtual const Observable& changes() const = 0;
};

// The plain holder of both values.
class ActionsNavigationState final : public ActionsNavigation {
public:
    const std::optional<ActionEditTarget>& editing() const override { return editing_; }
    void setEditing(std::optional<ActionEditTarget> target) override {
        editing_ = std::move(target);
        changes_.notify();
    }
    std::optional<ActionPlace> actionsFilter() const override { return filter_; }
    void setActionsFilter(std::optional<ActionPlace> place) override {
        if (place == filter_) return;
        filter_ = place;
        changes_.notify();
    }
    const Observable& changes() const override { return changes_; }

private:
    std::optional<ActionEditTarget> editing_;
    std::optional<ActionPlace> filter_;
    Observable changes_;
};

}  // namespace orvan

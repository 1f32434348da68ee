#pragma once

// The editable form of an account action while the person writes or changes it, whether it may be saved,
// and the two bodies a save sends: the changed fields, and the person's own preference changes (auto-run of
// a meetings action, the shortcut of a Mac action). Only what differs from the action being edited is sent.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/actions/AccountAction.h"

namespace orvan {

struct ActionDraft {
    std::string name;
    std::string description;
    std::string instructions;
    std::string input;
    std::string shape = "prose";
    std::optional<std::string> model;
    std::string code;
    std::string shortcut;
    bool autoRun = false;
    bool team = false;

    // The draft of `action`, or of a new action in `place` when there is none.
    static ActionDraft make(const AccountAction* action, ActionPlace place);

    // Name and instructions present and within their limits, the description within its limit (counted in
    // user-perceived characters).
    bool ready(ActionPlace place) const;

    // Keys of the action record → text, or null to clear. Empty when nothing changed.
    nlohmann::json fieldChanges(const AccountAction* original, ActionPlace place) const;
    nlohmann::json preferenceChanges(const AccountAction* original, ActionPlace place) const;

    bool operator==(const ActionDraft&) const = default;
};

}  // namespace orvan

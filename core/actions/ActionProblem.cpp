/*
 * Turns backend error codes into the sentence and flags the editor shows, and describes actions in
 * short texts for lists. fromCode asks the detail lookup for a name or a field and uses general
 * wording when there is none. In ActionWords, line builds its summary from fromWords and model,
 * and owner uses the same fromWords, so the tag and the summary agree on where a copy came from.
 * Results depend on the arguments alone, and the two constant tables are built on first use and
 * then shared.
 */
#include "core/actions/ActionProblem.h"

#include "core/actions/ActionShortcut.h"

namespace orvan {

ActionProblem ActionProblem::fromCode(std::string_view code, const DetailLookup& detail) {
    // Calling an empty std::function throws, so the lookup is tested first. Without a name the
    // sentences below still read well: "That shortcut is another action’s."
    const std::optional<std::string> named = detail ? detail("name") : std::nullopt;
    const std::string name = named.value_or("another action");
    // The values fill text, conflict and reload in that order, so this helper sets neither flag
    // and the next one sets reload alone.
    auto plain = [](std::string text) { return ActionProblem{std::move(text), false, false}; };
    auto reloading = [](std::string text) { return ActionProblem{std::move(text), false, true}; };
    // The one code that sets conflict. Its reload flag stays false because the conflict offer
    // already includes "Reload".
    if (code == "action_revision_conflict") return {"Changed elsewhere since you opened it.", true, false};
    if (code == "action_not_found") return reloading("This action was deleted elsewhere.");
    if (code == "action_not_editable") return reloading("Saving makes your copy: try again.");
    if (code == "action_editable") return reloading("You can edit this action itself.");
    if (code == "action_copy_exists") return reloading("You already have your copy of this action.");
    if (code == "action_original_gone") return reloading("The original is gone: this action is yours now.");
    if (code == "action_code_taken") return plain("Those two letters are " + name + "’s.");
    if (code == "action_shortcut_taken") return plain("That shortcut is " + name + "’s.");
    // Uses the same text as ActionShortcut::conflict, so a refusal by the backend reads like one
    // found locally.
    if (code == "action_shortcut_reserved") return plain(std::string(ActionShortcut::kTabKey));
    if (code == "action_limit_reached") return plain("You have 100 actions in this place already.");
    if (code == "team_admin_required") return plain("Only your team’s admins can change team actions.");
    if (code == "seat_required") return plain("Meeting actions need a seat in your team.");
    if (code == "action_invalid") {
        const std::optional<std::string> field = detail ? detail("field") : std::nullopt;
        // An empty optional never equals a literal, so a missing field falls through to the
        // general sentence.
        if (field == "shortcut") return plain(std::string(ActionShortcut::kNeedsModifier));
        if (field == "code") return plain("The code is two letters.");
        return plain("Add a name and instructions.");
    }
    if (code == "model_unavailable" || code == "model_not_found" || code == "model_retired" ||
        code == "api_kind_unsupported") {
        return plain("That model isn’t available now. Choose another, or Automatic.");
    }
    // Codes not matched above end here, including network failures and codes this build does not
    // know.
    return plain(std::string(ActionWords::kSaveFailed));
}

namespace ActionWords {

const std::set<std::string>& textInputs() {
    // A function-local static is initialized once even when several threads arrive together, so
    // the returned reference can be shared.
    static const std::set<std::string> inputs{"selectedText", "clipboard", "command", "auto", "text"};
    return inputs;
}

const std::vector<std::pair<std::optional<ActionPlace>, std::string_view>>& filters() {
    // The first entry carries no place, the same value filter() takes as "keep everything". The
    // list stores views, so the text label() returns has to outlive it.
    static const std::vector<std::pair<std::optional<ActionPlace>, std::string_view>> list{
        {std::nullopt, "All"},
        {ActionPlace::meetings, label(ActionPlace::meetings)},
        {ActionPlace::mac, label(ActionPlace::mac)},
        {ActionPlace::keyboard, label(ActionPlace::keyboard)},
        {ActionPlace::iphone, label(ActionPlace::iphone)},
    };
    return list;
}

namespace {

std::optional<std::string> fromWords(const AccountAction& action) {
    // No original means no origin words at all. Any original not owned by the team reads "from
    // Orvan".
    if (!action.basedOn) return std::nullopt;
    return action.basedOn->owner == ActionOwner::team ? "from your team" : "from Orvan";
}

}  // namespace

OwnerWords owner(const AccountAction& action) {
    switch (action.owner) {
        case ActionOwner::orvan: return {"Orvan", Tone::neutral, std::nullopt};
        case ActionOwner::team: return {"Team", Tone::green, std::nullopt};
        case ActionOwner::personal: return {"Personal", Tone::indigo, fromWords(action)};
    }
    // Reached just for a value outside the three enumerators; without it such a value would run
    // off the end of the function.
    return {"Personal", Tone::indigo, std::nullopt};
}

std::vector<AccountAction> filter(const std::vector<AccountAction>& actions, std::optional<ActionPlace> place) {
    if (!place) return actions;
    std::vector<AccountAction> kept;
    for (const AccountAction& action : actions) {
        // Appending in input order keeps the filtered list sorted as the full one was.
        if (action.place == *place) kept.push_back(action);
    }
    return kept;
}

std::string model(const std::optional<std::string>& model, const std::optional<std::string>& automatic,
                  const std::map<std::string, std::string>& names) {
    if (model) {
        if (auto it = names.find(*model); it != names.end()) return it->second;
        // A chosen model missing from the map shows its raw id, so the label still tells which
        // model is set.
        return *model;
    }
    if (automatic) return "Automatic → " + *automatic;
    return "Automatic";
}

std::string line(const AccountAction& action, const std::optional<std::string>& automatic,
                 const std::map<std::string, std::string>& names) {
    // Parts are gathered in display order: description, creator or origin, place detail, model. A
    // team meeting action by Ann gives "Notes · by Ann · Automatic → Fast".
    std::vector<std::string> parts;
    if (!action.description.empty()) parts.push_back(action.description);
    if (action.owner == ActionOwner::team) {
        // The creator, the creator's name and its text can each be missing, and any of these would
        // leave a bare "by ".
        if (action.createdBy && action.createdBy->name && !action.createdBy->name->empty()) {
            parts.push_back("by " + *action.createdBy->name);
        }
    } else if (action.owner == ActionOwner::personal) {
        if (auto from = fromWords(action)) parts.push_back(*from);
    }
    if (action.place == ActionPlace::meetings) {
        // Comparing with true makes an unset auto-run count as off.
        if (action.autoRun == true) parts.push_back("runs when the transcript is ready");
    } else if (action.place == ActionPlace::mac) {
        if (action.code && !action.code->empty()) parts.push_back(*action.code);
    }
    // Added without a condition, so an action with no other part still reads "Automatic".
    parts.push_back(model(action.model, automatic, names));
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += " · ";
        joined += part;
    }
    return joined;
}

SaveKind saveKind(const AccountAction* action) {
    // Null stands for a new action and must be handled before canEdit is read.
    if (action == nullptr) return SaveKind::create;
    return action->canEdit ? SaveKind::edit : SaveKind::copy;
}

}  // namespace ActionWords

}  // namespace orvan

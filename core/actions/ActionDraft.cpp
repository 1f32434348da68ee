/*
 * Carries an action through editing: make() fills a draft from a record or from the place's
 * defaults, ready() decides whether it is complete, and two functions work out the JSON to send.
 * fieldChanges() covers the content, preferenceChanges() the auto-run flag and the shortcut. Both
 * compare with the original record and return an empty object when nothing differs.
 */
#include "core/actions/ActionDraft.h"

#include "base/Text.h"
#include "core/actions/ActionProblem.h"
#include "core/actions/ActionShortcut.h"

namespace orvan {

namespace {

nlohmann::json textOrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

// The flag makes input and code appear whatever the place. fieldChanges() sets it for the
// original's side only, so that each key in the draft's set has a counterpart to compare with.
nlohmann::json fieldSet(const ActionDraft& draft, ActionPlace place, bool inputAndCodeAlways) {
    nlohmann::json set = nlohmann::json::object();
    set["name"] = text::trimWhitespace(draft.name);
    set["description"] = text::trimWhitespace(draft.description);
    set["instructions"] = draft.instructions;
    set["shape"] = draft.shape;
    set["model"] = draft.model ? nlohmann::json(*draft.model) : nlohmann::json();
    if (inputAndCodeAlways || place != ActionPlace::meetings) set["input"] = draft.input;
    if (inputAndCodeAlways || place == ActionPlace::mac)
        set["code"] = textOrNull(std::string(text::trimAscii(draft.code, text::spacesAndTabs)));
    return set;
}

}  // namespace

ActionDraft ActionDraft::make(const AccountAction* action, ActionPlace place) {
    ActionDraft draft;
    if (action == nullptr) {
        draft.input = std::string(defaultInput(place));
        return draft;
    }
    draft.name = action->name;
    draft.description = action->description;
    draft.instructions = action->instructions;
    draft.input = action->input;
    draft.model = action->model;
    // Any other shape is edited as prose. The original passes through here too when compared, so
    // this narrowing alone is not reported as a change.
    draft.shape = action->shape == "list" || action->shape == "table" ? action->shape : "prose";
    draft.code = action->code.value_or("");
    draft.shortcut = action->shortcut.value_or("");
    draft.autoRun = action->autoRun.value_or(false);
    draft.team = action->owner == ActionOwner::team;
    return draft;
}

// Lengths count graphemes, so an emoji built from several code points is one character. The name
// is measured after trimming: in meetings 120 characters pass and 121 do not. Instructions must
// hold more than whitespace, but their limit applies to the untrimmed text.
bool ActionDraft::ready(ActionPlace place) const {
    const std::string trimmedName = text::trimWhitespace(name);
    const std::size_t nameLength = text::graphemeCount(trimmedName);
    if (nameLength == 0 || nameLength > nameLimit(place)) return false;
    if (text::trimWhitespace(instructions).empty()) return false;
    if (text::graphemeCount(instructions) > ActionWords::instructionsLimit) return false;
    return text::graphemeCount(description) <= ActionWords::descriptionLimit;
}

// A new action sends its whole set, nulls included. Otherwise only differing keys are sent, and
// null means cleared: emptying the code "mm" on a mac action gives {"code": null}.
nlohmann::json ActionDraft::fieldChanges(const AccountAction* original, ActionPlace place) const {
    nlohmann::json mine = fieldSet(*this, place, false);
    if (original == nullptr) return mine;
    const nlohmann::json theirs = fieldSet(make(original, place), place, true);
    nlohmann::json changes = nlohmann::json::object();
    for (auto it = mine.begin(); it != mine.end(); ++it) {
        auto other = theirs.find(it.key());
        const bool otherNull = other == theirs.end() || other->is_null();
        const bool same = it->is_null() ? otherNull : (!otherNull && *other == *it);
        if (!same) changes[it.key()] = *it;
    }
    return changes;
}

nlohmann::json ActionDraft::preferenceChanges(const AccountAction* original, ActionPlace place) const {
    nlohmann::json changes = nlohmann::json::object();
    switch (place) {
        case ActionPlace::meetings: {
            const std::optional<bool> before = original != nullptr ? original->autoRun : std::nullopt;
            // An absent flag counts as false, so leaving it off sends nothing, while going from
            // true to false sends false.
            if ((before && *before == autoRun) || (!before && !autoRun)) return changes;
            changes["auto_run"] = autoRun;
            return changes;
        }
        case ActionPlace::mac: {
            const std::optional<std::string> normal = ActionShortcut::normalize(shortcut);
            if (original != nullptr) {
                const std::optional<std::string>& before = original->shortcut;
                if (normal == before) return changes;
                // Null removes the stored shortcut when the draft's text normalizes to none.
                changes["shortcut"] = normal ? nlohmann::json(*normal) : nlohmann::json();
                return changes;
            }
            // A new action has no shortcut to remove, so no null is sent.
            if (normal) changes["shortcut"] = *normal;
            return changes;
        }
        case ActionPlace::keyboard:
        case ActionPlace::iphone: return changes;
    }
    return changes;
}

}  // namespace orvan

/*
 * Turns account actions into JSON and back, and holds the fixed facts about each place where an
 * action runs. The place functions look up one constant table by the enum's value, and the record
 * reader falls back on that table when a record names no input. Reading finds a record's members
 * in one pass, then converts them one by one, and an error ends the whole read except inside the
 * tint. Writing goes the other way and produces records that the reader accepts. The list
 * functions build on the record functions, so they share their strictness.
 */
#include "core/actions/AccountAction.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {

namespace {

// One place's constants. The texts are views of string literals, so the views that the lookup
// functions return stay valid for the whole run.
struct PlaceRow {
    ActionPlace place;
    std::string_view raw;
    std::string_view label;
    std::string_view line;
    std::string_view defaultInput;
    std::size_t nameLimit;
};

// Rows must stand in the order of the ActionPlace enumerators, because row() indexes by the enum's
// value and does not look at the place field. With two rows swapped, toString() would write one
// place's name for the other, and parseActionPlace(), which does use the field, would no longer
// agree with it.
constexpr std::array<PlaceRow, 4> kPlaces{{
    {ActionPlace::meetings, "meetings", "Meetings", "On a recording’s transcript, in its Actions tab", "transcript",
     120},
    {ActionPlace::mac, "mac", "Computer", "In the launcher, on what you select, copy or type", "selectedText", 200},
    {ActionPlace::keyboard, "keyboard", "Keyboard", "In the iPhone keyboard, on the text you’re writing",
     "selectedText", 200},
    {ActionPlace::iphone, "iphone", "iPhone", "On a screenshot or a photo, from the Action button or Share", "image",
     200},
}};

const PlaceRow& row(ActionPlace place) { return kPlaces[static_cast<std::size_t>(place)]; }

ActionPlace readPlace(const nlohmann::json* member) {
    const auto raw = jsonRequireMember<std::string>(member, "place");
    if (auto place = parseActionPlace(raw)) return *place;
    throw JsonError::invalidValue("place", "unknown place");
}

// The key is a parameter because an owner appears both in the record and inside "based_on"; it
// names the member in the error.
ActionOwner readOwner(const nlohmann::json* member, std::string_view key) {
    const auto raw = jsonRequireMember<std::string>(member, key);
    if (auto owner = parseActionOwner(raw)) return *owner;
    throw JsonError::invalidValue(std::string(key), "unknown owner");
}

// Any failure here ends as no tint, so a bad colour pair cannot cost the whole record. Both
// colours are needed: {"lightHex":"#fff"} alone gives none, as do a null, a number or an absent
// member.
std::optional<AccountAction::Tint> readTint(const nlohmann::json* tint) {
    try {
        if (tint == nullptr || tint->is_null()) return std::nullopt;
        return AccountAction::Tint{jsonRequire<std::string>(*tint, "lightHex"),
                                   jsonRequire<std::string>(*tint, "darkHex")};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string_view toString(ActionPlace place) { return row(place).raw; }

std::optional<ActionPlace> parseActionPlace(std::string_view raw) {
    for (const PlaceRow& r : kPlaces) {
        if (r.raw == raw) return r.place;
    }
    return std::nullopt;
}

std::string_view label(ActionPlace place) { return row(place).label; }
std::string_view line(ActionPlace place) { return row(place).line; }
std::string_view defaultInput(ActionPlace place) { return row(place).defaultInput; }
std::size_t nameLimit(ActionPlace place) { return row(place).nameLimit; }

// The table is built once, on the first call, and the returned reference stays valid afterwards.
// Its rows follow the enum's order, like kPlaces, and the first choice in each row is the place's
// defaultInput(), so a change to one calls for a change to the other.
const std::vector<ActionInputChoice>& inputs(ActionPlace place) {
    static const std::array<std::vector<ActionInputChoice>, 4> table{{
        {{"transcript", "The transcript"}},
        {{"selectedText", "The selection"},
         {"auto", "The selection, else the clipboard"},
         {"clipboard", "The clipboard"},
         {"command", "What you type"},
         {"screenshot", "A screenshot"},
         {"clipboardImage", "An image on the clipboard"},
         {"image", "An image you choose"},
         {"none", "Nothing"}},
        {{"selectedText", "The selection or nearby text"}, {"clipboard", "The clipboard"}, {"none", "Nothing"}},
        {{"image", "An image (a screenshot or a photo)"}, {"text", "Text"}},
    }};
    return table[static_cast<std::size_t>(place)];
}

std::string_view toString(ActionOwner owner) {
    switch (owner) {
        case ActionOwner::orvan: return "orvan";
        case ActionOwner::team: return "team";
        case ActionOwner::personal: return "personal";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "personal";
}

std::optional<ActionOwner> parseActionOwner(std::string_view raw) {
    if (raw == "orvan") return ActionOwner::orvan;
    if (raw == "team") return ActionOwner::team;
    if (raw == "personal") return ActionOwner::personal;
    return std::nullopt;
}

// Fields not set here keep the defaults of the struct. For example, an iphone action owned by a
// team starts with the input "image" and canEdit false.
AccountAction AccountAction::make(std::string id, ActionPlace place, ActionOwner owner, std::string name) {
    AccountAction action;
    action.id = std::move(id);
    action.place = place;
    action.owner = owner;
    action.name = std::move(name);
    action.input = std::string(defaultInput(place));
    action.canEdit = owner == ActionOwner::personal;
    return action;
}

// The record's keys, in ascending order: a list of actions is read in one walk over each object's members.
enum RecordKey : std::size_t {
    kAutoRun,
    kBasedOn,
    kCanEdit,
    kCode,
    kCreatedBy,
    kDescription,
    kEnabled,
    kIcon,
    kID,
    kInput,
    kInstructions,
    kModel,
    kName,
    kOwner,
    kPlace,
    kRevision,
    kShape,
    kShortcut,
    kSystem,
    kTint,
    kUpdatedAt,
    kUpdatedPlatform,
    kRecordKeys
};
// Each name stands at the index of its RecordKey, since the reader uses the same enumerator for
// the name and for the member found. A new key goes into both lists at the same position.
constexpr std::array<std::string_view, kRecordKeys> kRecordKeyNames{
    "auto_run", "based_on", "can_edit",     "code",  "created_by", "description",     "enabled", "icon",
    "id",       "input",    "instructions", "model", "name",       "owner",           "place",   "revision",
    "shape",    "shortcut", "system",       "tint",  "updated_at", "updated_platform"};
// This stops the build when a name is out of order, and also when one is left out, because the
// array's last element would then be empty and sort before the rest. It does not notice two
// enumerators swapped in RecordKey.
static_assert(std::is_sorted(kRecordKeyNames.begin(), kRecordKeyNames.end()));

// Everything is read into a local record and moved out at the end, so a throw leaves the caller's
// action as it was. Place and owner come early because the defaults for input and can_edit depend
// on them.
void from_json(const nlohmann::json& json, AccountAction& action) {
    const std::array<const nlohmann::json*, kRecordKeys> m = jsonMembers(json, kRecordKeyNames);
    const auto text = [&m](RecordKey key) { return jsonOptionalMember<std::string>(m[key], kRecordKeyNames[key]); };
    const auto flag = [&m](RecordKey key) { return jsonOptionalMember<bool>(m[key], kRecordKeyNames[key]); };
    AccountAction a;
    a.id = jsonRequireMember<std::string>(m[kID], "id");
    a.place = readPlace(m[kPlace]);
    a.owner = readOwner(m[kOwner], "owner");
    // Null counts as absent. An error from inside the object is rethrown with "based_on" in front,
    // so that its path leads to the nested member.
    if (const nlohmann::json* based = m[kBasedOn]; based != nullptr && !based->is_null()) {
        try {
            if (!based->is_object()) throw JsonError::wrongType("", "object");
            a.basedOn = AccountAction::Original{jsonRequire<std::string>(*based, "id"),
                                                readOwner(json_detail::findMember(*based, "owner"), "owner")};
        } catch (const JsonError& error) {
            throw error.prefixedWithKey("based_on");
        }
    }
    a.name = jsonRequireMember<std::string>(m[kName], "name");
    a.description = text(kDescription).value_or("");
    a.instructions = text(kInstructions).value_or("");
    a.system = text(kSystem);
    a.input = text(kInput).value_or(std::string(defaultInput(a.place)));
    // Any text is accepted as a shape here; ActionDraft::make narrows it to the ones it handles.
    a.shape = text(kShape).value_or("prose");
    a.model = text(kModel);
    a.icon = text(kIcon);
    a.tint = readTint(m[kTint]);
    a.code = text(kCode);
    a.shortcut = text(kShortcut);
    a.enabled = flag(kEnabled).value_or(true);
    // Kept optional with no default, so that an explicit false stays distinct from an absent key.
    a.autoRun = flag(kAutoRun);
    // An explicit value wins over the owner: a personal action sent with can_edit false is not
    // editable.
    a.canEdit = flag(kCanEdit).value_or(a.owner == ActionOwner::personal);
    if (const nlohmann::json* by = m[kCreatedBy]; by != nullptr && !by->is_null()) {
        try {
            if (!by->is_object()) throw JsonError::wrongType("", "object");
            a.createdBy =
                AccountAction::Person{jsonRequire<std::string>(*by, "id"), jsonOptional<std::string>(*by, "name")};
        } catch (const JsonError& error) {
            throw error.prefixedWithKey("created_by");
        }
    }
    a.revision = jsonOptionalMember<std::int64_t>(m[kRevision], "revision").value_or(0);
    a.updatedAt = text(kUpdatedAt);
    a.updatedPlatform = text(kUpdatedPlatform);
    action = std::move(a);
}

// Plain fields are written even when empty or at their default; only the optionals can be missing.
// The key spellings must match those the reader looks up, or a written record would not read back
// as equal.
void to_json(nlohmann::json& json, const AccountAction& a) {
    json = nlohmann::json::object();
    json["id"] = a.id;
    json["place"] = toString(a.place);
    json["owner"] = toString(a.owner);
    json["name"] = a.name;
    json["description"] = a.description;
    json["instructions"] = a.instructions;
    jsonPutOptional(json, "system", a.system);
    json["input"] = a.input;
    json["shape"] = a.shape;
    jsonPutOptional(json, "model", a.model);
    jsonPutOptional(json, "icon", a.icon);
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array. The inner keys are camel case, unlike the record's own.
    if (a.tint) json["tint"] = {{"lightHex", a.tint->lightHex}, {"darkHex", a.tint->darkHex}};
    jsonPutOptional(json, "code", a.code);
    jsonPutOptional(json, "shortcut", a.shortcut);
    json["enabled"] = a.enabled;
    json["revision"] = a.revision;
    if (a.basedOn) json["based_on"] = {{"id", a.basedOn->id}, {"owner", toString(a.basedOn->owner)}};
    jsonPutOptional(json, "auto_run", a.autoRun);
    json["can_edit"] = a.canEdit;
    if (a.createdBy) {
        nlohmann::json person = {{"id", a.createdBy->id}};
        jsonPutOptional(person, "name", a.createdBy->name);
        json["created_by"] = std::move(person);
    }
    jsonPutOptional(json, "updated_at", a.updatedAt);
    jsonPutOptional(json, "updated_platform", a.updatedPlatform);
}

void from_json(const nlohmann::json& json, AccountActionList& list) {
    requireJsonObject(json);
    AccountActionList l;
    // Each element goes through the reader above, so one bad action throws and the caller's list
    // stays unchanged.
    l.actions = jsonRequire<std::vector<AccountAction>>(json, "actions");
    l.revision = jsonOptional<std::int64_t>(json, "revision");
    list = std::move(l);
}

void to_json(nlohmann::json& json, const AccountActionList& list) {
    json = nlohmann::json::object();
    // Made an array explicitly, because a default json value is null and an empty list must still
    // be written as [].
    nlohmann::json actions = nlohmann::json::array();
    for (const AccountAction& a : list.actions) actions.push_back(a);
    json["actions"] = std::move(actions);
    jsonPutOptional(json, "revision", list.revision);
}

}  // namespace orvan

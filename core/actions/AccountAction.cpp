#include "core/actions/AccountAction.h"

#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan {

namespace {

struct PlaceRow {
    ActionPlace place;
    std::string_view raw;
    std::string_view label;
    std::string_view line;
    std::string_view defaultInput;
    std::size_t nameLimit;
};

constexpr std::array<PlaceRow, 4> kPlaces{{
    {ActionPlace::meetings, "meetings", "Meetings", "On a recording’s transcript, in its Actions tab", "transcript",
     120},
    {ActionPlace::mac, "mac", "Mac", "In the launcher, on what you select, copy or type", "selectedText", 200},
    {ActionPlace::keyboard, "keyboard", "Keyboard", "In the iPhone keyboard, on the text you’re writing",
     "selectedText", 200},
    {ActionPlace::iphone, "iphone", "iPhone", "On a screenshot or a photo, from the Action button or Share", "image",
     200},
}};

const PlaceRow& row(ActionPlace place) { return kPlaces[static_cast<std::size_t>(place)]; }

ActionPlace readPlace(const nlohmann::json& json) {
    const auto raw = jsonRequire<std::string>(json, "place");
    if (auto place = parseActionPlace(raw)) return *place;
    throw JsonError::invalidValue("place", "unknown place");
}

ActionOwner readOwner(const nlohmann::json& json, std::string_view key) {
    const auto raw = jsonRequire<std::string>(json, key);
    if (auto owner = parseActionOwner(raw)) return *owner;
    throw JsonError::invalidValue(std::string(key), "unknown owner");
}

std::optional<AccountAction::Tint> readTint(const nlohmann::json& json) {
    try {
        const nlohmann::json* tint = json_detail::findMember(json, "tint");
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
    return "personal";
}

std::optional<ActionOwner> parseActionOwner(std::string_view raw) {
    if (raw == "orvan") return ActionOwner::orvan;
    if (raw == "team") return ActionOwner::team;
    if (raw == "personal") return ActionOwner::personal;
    return std::nullopt;
}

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

void from_json(const nlohmann::json& json, AccountAction& action) {
    if (!json.is_object()) throw JsonError::wrongType("", "object");
    AccountAction a;
    a.id = jsonRequire<std::string>(json, "id");
    a.place = readPlace(json);
    a.owner = readOwner(json, "owner");
    if (const nlohmann::json* based = json_detail::findMember(json, "based_on");
        based != nullptr && !based->is_null()) {
        try {
            if (!based->is_object()) throw JsonError::wrongType("", "object");
            a.basedOn = AccountAction::Original{jsonRequire<std::string>(*based, "id"), readOwner(*based, "owner")};
        } catch (const JsonError& error) {
            throw error.prefixedWithKey("based_on");
        }
    }
    a.name = jsonRequire<std::string>(json, "name");
    a.description = jsonOptional<std::string>(json, "description").value_or("");
    a.instructions = jsonOptional<std::string>(json, "instructions").value_or("");
    a.system = jsonOptional<std::string>(json, "system");
    a.input = jsonOptional<std::string>(json, "input").value_or(std::string(defaultInput(a.place)));
    a.shape = jsonOptional<std::string>(json, "shape").value_or("prose");
    a.model = jsonOptional<std::string>(json, "model");
    a.icon = jsonOptional<std::string>(json, "icon");
    a.tint = readTint(json);
    a.code = jsonOptional<std::string>(json, "code");
    a.shortcut = jsonOptional<std::string>(json, "shortcut");
    a.enabled = jsonOptional<bool>(json, "enabled").value_or(true);
    a.autoRun = jsonOptional<bool>(json, "auto_run");
    a.canEdit = jsonOptional<bool>(json, "can_edit").value_or(a.owner == ActionOwner::personal);
    if (const nlohmann::json* by = json_detail::findMember(json, "created_by"); by != nullptr && !by->is_null()) {
        try {
            if (!by->is_object()) throw JsonError::wrongType("", "object");
            a.createdBy =
                AccountAction::Person{jsonRequire<std::string>(*by, "id"), jsonOptional<std::string>(*by, "name")};
        } catch (const JsonError& error) {
            throw error.prefixedWithKey("created_by");
        }
    }
    a.revision = jsonOptional<std::int64_t>(json, "revision").value_or(0);
    a.updatedAt = jsonOptional<std::string>(json, "updated_at");
    a.updatedPlatform = jsonOptional<std::string>(json, "updated_platform");
    action = std::move(a);
}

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
    if (!json.is_object()) throw JsonError::wrongType("", "object");
    AccountActionList l;
    l.actions = jsonRequire<std::vector<AccountAction>>(json, "actions");
    l.revision = jsonOptional<std::int64_t>(json, "revision");
    list = std::move(l);
}

void to_json(nlohmann::json& json, const AccountActionList& list) {
    json = nlohmann::json::object();
    nlohmann::json actions = nlohmann::json::array();
    for (const AccountAction& a : list.actions) actions.push_back(a);
    json["actions"] = std::move(actions);
    jsonPutOptional(json, "revision", list.revision);
}

}  // namespace orvan

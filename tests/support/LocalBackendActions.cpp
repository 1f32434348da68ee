/*
 * Answers REST-style calls on an in-memory list of actions kept as JSON objects, each reply being
 * an HTTP status paired with a body. Calls come in through handle, which picks the branch from the
 * method and path parts and passes the found entry, by pointer or reference, to the edit and
 * preference steps. Refusals are built before the list is touched, so a refused call leaves the
 * stored actions as they were. Copying a read-only action parks the original in hidden_ and puts
 * the copy in its slot; reset swaps it back from there.
 */
#include "tests/support/LocalBackendActions.h"

#include <algorithm>

#include "base/Text.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;

// A null detail is left out of the error object altogether, and the refusals built here always
// carry retryable false.
std::pair<int, json> actionRefusal(int status, const std::string& code, json detail = nullptr) {
    json error = {{"code", code}, {"retryable", false}};
    if (!detail.is_null()) error["detail"] = std::move(detail);
    return {status, json{{"error", std::move(error)}}};
}

// Seeded actions start at revision 1 with can_edit false, so edit and delete refuse them with 409
// until they are copied; preference still accepts them. An empty code leaves the member out
// instead of storing an empty string.
json seeded(const std::string& id, const std::string& place, const std::string& name, const std::string& code,
            const std::string& instructions) {
    json action = {{"id", id},        {"place", place},    {"owner", "orvan"},
                   {"name", name},    {"description", ""}, {"instructions", instructions},
                   {"enabled", true}, {"revision", 1},     {"can_edit", false}};
    if (!code.empty()) action["code"] = code;
    return action;
}

// The members an edit or copy takes from a request body. Others, such as id, owner or revision,
// are ignored there, so a client can't overwrite them.
const std::vector<std::string> kEditable{"name", "description", "instructions", "shape", "model", "input", "code"};

}  // namespace

LocalBackendActions::LocalBackendActions() {
    actions_.push_back(seeded("o-fix", "mac", "Fix grammar", "fg", "Fix the grammar of {{input}}"));
    actions_.push_back(seeded("o-minutes", "meetings", "Meeting minutes", "", "Write the minutes."));
}

// The pointer goes into actions_ itself, so writes through it change the stored action. It must
// not be used after an entry is added or erased.
json* LocalBackendActions::find(const std::string& id) {
    for (json& action : actions_) {
        if (action["id"] == id) return &action;
    }
    return nullptr;
}

// Skips the can_edit check and raises the revision, so an edit still holding the earlier number
// gets a conflict: after 1 becomes 2, expected_revision 1 is refused with 409.
std::optional<json> LocalBackendActions::changeElsewhere(const std::string& id) {
    json* action = find(id);
    if (action == nullptr) return std::nullopt;
    (*action)["description"] = "Changed on another device";
    (*action)["revision"] = (*action)["revision"].get<std::int64_t>() + 1;
    return *action;
}

std::string LocalBackendActions::newID() { return "p-" + std::to_string(next_++); }

// A code must be two lowercase ASCII letters and unique within its place: "fg" passes, "Fg" and
// "fix" give 400, and the same code in another place is fine. A null or missing code isn't
// checked. self is the id left out of the comparison, so an action can keep its own code; create
// passes "", having no id yet.
std::optional<std::pair<int, json>> LocalBackendActions::refuseFields(const json& fields, const std::string& place,
                                                                      const std::string& self) {
    if (fields.contains("code") && fields["code"].is_string()) {
        const std::string code = fields["code"];
        const bool letters =
            code.size() == 2 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (!letters) return actionRefusal(400, "action_invalid", {{"field", "code"}});
        for (const json& other : actions_) {
            if (other["id"] != self && other["place"] == place && other.value("code", json()) == code)
                return actionRefusal(409, "action_code_taken", {{"name", other["name"]}});
        }
    }
    return std::nullopt;
}

std::pair<int, json> LocalBackendActions::create(const json& body) {
    if (!body.is_object() || !body.value("name", json()).is_string() || body.value("name", std::string()).empty() ||
        body.value("instructions", std::string()).empty())
        return actionRefusal(400, "action_invalid", {{"field", "name"}});
    const std::string place = body.value("place", std::string("mac"));
    if (auto refused = refuseFields(body, place, "")) return *refused;
    json action = {{"id", newID()},   {"place", place}, {"owner", body.value("owner", std::string("personal"))},
                   {"enabled", true}, {"revision", 1},  {"can_edit", true}};
    // Nulls are skipped here, so a new action lacks the member instead of holding a null.
    for (const std::string& key : kEditable) {
        if (body.contains(key) && !body[key].is_null()) action[key] = body[key];
    }
    actions_.push_back(action);
    return {201, action};
}

std::pair<int, json> LocalBackendActions::edit(json& action, const json& body) {
    if (!body.is_object() || !body.contains("expected_revision")) return actionRefusal(400, "invalid_request");
    if (!action.value("can_edit", false)) return actionRefusal(409, "action_not_editable");
    // Optimistic locking: the caller must name the revision it last saw. The refusal carries the
    // current revision and name, so the caller can tell what it collided with.
    if (body["expected_revision"] != action["revision"])
        return actionRefusal(409, "action_revision_conflict", {{"revision", action["revision"]}, {"name", action["name"]}});
    if (auto refused = refuseFields(body, action["place"], action["id"])) return *refused;
    for (const std::string& key : kEditable) {
        if (!body.contains(key)) continue;
        // Null removes the member, while an absent key leaves it unchanged.
        if (body[key].is_null()) {
            action.erase(key);
        } else {
            action[key] = body[key];
        }
    }
    action["revision"] = action["revision"].get<std::int64_t>() + 1;
    return {200, action};
}

// Unlike edit, this needs no expected_revision and leaves the revision alone, so setting a
// shortcut doesn't make another client's pending edit conflict.
std::pair<int, json> LocalBackendActions::preference(json& action, const json& body) {
    if (!body.is_object()) return actionRefusal(400, "invalid_request");
    if (body.contains("shortcut") && body["shortcut"].is_string()) {
        const std::string shortcut = body["shortcut"];
        // Matches exactly "cmd+" and one digit: "cmd+1" is refused, while "cmd+12" has six
        // characters and passes.
        if (shortcut.size() == 5 && shortcut.starts_with("cmd+") && text::isASCIIDigit(shortcut[4]))
            return actionRefusal(400, "action_shortcut_reserved");
        for (const json& other : actions_) {
            if (other["id"] != action["id"] && other["place"] == "mac" && other.value("shortcut", json()) == shortcut)
                return actionRefusal(409, "action_shortcut_taken", {{"name", other["name"]}});
        }
    }
    for (const char* key : {"enabled", "shortcut", "auto_run"}) {
        if (!body.contains(key)) continue;
        if (body[key].is_null()) {
            action.erase(key);
        } else {
            action[key] = body[key];
        }
    }
    return {200, action};
}

std::pair<int, json> LocalBackendActions::handle(const std::string& method, const std::vector<std::string>& parts,
                                                 const json& body, const std::optional<std::string>& place) {
    if (parts.empty()) {
        if (method == "POST") return create(body);
        if (method != "GET") return actionRefusal(405, "invalid_request");
        json list = json::array();
        for (const json& action : actions_) {
            if (!place || action["place"] == *place) list.push_back(action);
        }
        return {200, json{{"actions", std::move(list)}, {"revision", next_}}};
    }
    json* action = find(parts[0]);
    if (action == nullptr) return actionRefusal(404, "action_not_found");
    const std::string verb = parts.size() > 1 ? parts[1] : "";
    if (verb.empty() && method == "GET") return {200, *action};
    if (verb.empty() && method == "PATCH") return edit(*action, body);
    if (verb.empty() && method == "DELETE") {
        if (!action->value("can_edit", false)) return actionRefusal(409, "action_not_editable");
        // Subtracting data() turns the pointer from find into an index, which gives the iterator
        // that erase needs.
        actions_.erase(actions_.begin() + (action - actions_.data()));
        return {204, nullptr};
    }
    if (verb == "preference" && method == "PUT") return preference(*action, body);
    if (verb == "copy" && method == "POST") {
        if (action->value("can_edit", false)) return actionRefusal(409, "action_editable");
        const std::string id = newID();
        if (auto refused = refuseFields(body, (*action)["place"], id)) return *refused;
        // Starts from the whole original, so members the body doesn't name, including a shortcut
        // or enabled state, carry over to the copy.
        json copy = *action;
        copy["id"] = id;
        copy["owner"] = "personal";
        copy["can_edit"] = true;
        copy["revision"] = 1;
        copy["based_on"] = {{"id", (*action)["id"]}, {"owner", (*action)["owner"]}};
        for (const std::string& key : kEditable) {
            if (!body.is_object() || !body.contains(key)) continue;
            if (body[key].is_null()) {
                copy.erase(key);
            } else {
                copy[key] = body[key];
            }
        }
        // The original must be saved before the next assignment overwrites its slot. From then on
        // its id is no longer found in the list, and only reset can bring it back.
        hidden_[(*action)["id"]] = *action;
        *action = copy;  // the copy takes the original's place
        return {201, copy};
    }
    if (verb == "reset" && method == "POST") {
        if (!action->contains("based_on")) return actionRefusal(409, "action_original_gone");
        // The copy's based_on id is the key into hidden_. Restoring drops the copy along with its
        // edits and preferences, and the original returns under its old id.
        auto it = hidden_.find((*action)["based_on"]["id"]);
        if (it == hidden_.end()) return actionRefusal(409, "action_original_gone");
        *action = it->second;
        hidden_.erase(it);
        return {200, *action};
    }
    if (verb == "duplicate" && method == "POST") {
        json copy = *action;
        copy["id"] = newID();
        copy["place"] = body.value("place", std::string("mac"));
        copy["owner"] = "personal";
        copy["can_edit"] = true;
        copy["revision"] = 1;
        // Without based_on the duplicate can't be reset. Code and shortcut are dropped because
        // they must stay unique and the source action keeps them.
        copy.erase("based_on");
        copy.erase("code");
        copy.erase("shortcut");
        actions_.push_back(copy);
        return {201, copy};
    }
    return actionRefusal(404, "not_found");
}

}  // namespace orvan::testing

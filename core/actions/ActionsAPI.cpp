/*
 * Turns calls on account actions into HTTP requests: each operation builds a path, an optional
 * JSON body and a header map, and hands them with the caller's token to send, which gives back the
 * decoded reply. An operation that takes an id builds its path through actionPath first, so a
 * malformed id ends the call before a request is made. Bodies that start from caller-supplied
 * fields pass through objectOf, and values the operation itself decides are written in afterwards.
 * The create, copy and duplicate calls also carry the caller's idempotency key.
 */
#include "core/actions/ActionsAPI.h"

#include <utility>

#include "base/Text.h"

namespace orvan {

namespace ActionsAPI {

// The id becomes one path segment, so "/" and anything that would need escaping is refused.
// Refusing a leading "." also covers "." and "..", which a URL parser would resolve to another
// path; dots further in, as in "o.1", are harmless to the path. The empty test must come first,
// since front() on an empty view is undefined.
bool isValidActionID(std::string_view id) {
    if (id.empty() || id.size() > 120 || id.front() == '.') return false;
    for (char c : id) {
        const bool allowed = text::isASCIIAlphanumeric(c) || c == '-' || c == '_' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace ActionsAPI

namespace {

constexpr std::string_view kBase = "api/v2/actions";

// The path of one action (and a suffix), or the refusal of its id.
std::string actionPath(const std::string& id, std::string_view suffix = {}) {
    // A malformed id gives a 404 with code "action_not_found", made locally, so callers can handle
    // it like an id that does not exist.
    if (!ActionsAPI::isValidActionID(id)) throw OrvanAPIError(404, "action_not_found", false);
    std::string path = std::string(kBase) + "/" + id;
    if (!suffix.empty()) path += "/" + std::string(suffix);
    return path;
}

// Without a device id or a key the header is left out, not sent empty.
std::map<std::string, std::string> headersOf(const OrvanBackend::ActionCaller& caller,
                                             const std::optional<std::string>& key = std::nullopt) {
    std::map<std::string, std::string> headers;
    if (caller.deviceID) headers["X-Orvan-Device"] = *caller.deviceID;
    if (key) headers["Idempotency-Key"] = *key;
    return headers;
}

// Anything but an object, such as null or an array, becomes {}. Callers then set members by name,
// which nlohmann::json refuses with an exception on an array or a scalar.
nlohmann::json objectOf(nlohmann::json fields) {
    return fields.is_object() ? std::move(fields) : nlohmann::json::object();
}

}  // namespace

Task<AccountActionList> OrvanBackend::actions(ActionCaller caller, std::optional<ActionPlace> place) const {
    Query query;
    if (place) query.emplace_back("place", std::string(toString(*place)));
    co_return co_await send<AccountActionList>(std::string(kBase), "GET", std::nullopt, caller.deviceToken,
                                               headersOf(caller), false, std::move(query));
}

Task<AccountAction> OrvanBackend::action(std::string id, ActionCaller caller) const {
    std::string path = actionPath(id);
    co_return co_await send<AccountAction>(std::move(path), "GET", std::nullopt, caller.deviceToken, headersOf(caller));
}

Task<AccountAction> OrvanBackend::createAction(ActionPlace place, bool team, nlohmann::json fields, std::string key,
                                               ActionCaller caller) const {
    nlohmann::json body = objectOf(std::move(fields));
    // Written after the caller's fields so that the arguments win: fields holding place "mac" and
    // owner "orvan" still go out with the place and owner chosen here.
    body["place"] = toString(place);
    body["owner"] = team ? "team" : "personal";
    co_return co_await send<AccountAction>(std::string(kBase), "POST", std::move(body), caller.deviceToken,
                                           headersOf(caller, key));
}

Task<AccountAction> OrvanBackend::editAction(std::string id, std::int64_t expectedRevision, nlohmann::json fields,
                                             ActionCaller caller) const {
    std::string path = actionPath(id);
    nlohmann::json body = objectOf(std::move(fields));
    // Set last, so an entry of the same name in fields cannot replace the revision the caller
    // passed. The service compares it with the current revision and answers a mismatch with a
    // conflict.
    body["expected_revision"] = expectedRevision;
    co_return co_await send<AccountAction>(std::move(path), "PATCH", std::move(body), caller.deviceToken,
                                           headersOf(caller));
}

Task<AccountAction> OrvanBackend::copyAction(std::string id, nlohmann::json fields, std::string key,
                                             ActionCaller caller) const {
    std::string path = actionPath(id, "copy");
    co_return co_await send<AccountAction>(std::move(path), "POST", objectOf(std::move(fields)), caller.deviceToken,
                                           headersOf(caller, key));
}

Task<AccountAction> OrvanBackend::resetAction(std::string id, ActionCaller caller) const {
    std::string path = actionPath(id, "reset");
    // An empty object, not nullopt, so the request still has the JSON body "{}".
    co_return co_await send<AccountAction>(std::move(path), "POST", nlohmann::json::object(), caller.deviceToken,
                                           headersOf(caller));
}

Task<AccountAction> OrvanBackend::duplicateAction(std::string id, ActionPlace to, std::string key,
                                                  ActionCaller caller) const {
    std::string path = actionPath(id, "duplicate");
    // nlohmann::json reads a list of pairs that each start with a string as an object, so this is
    // {"place": ...} and not a nested array.
    nlohmann::json body = {{"place", toString(to)}};
    co_return co_await send<AccountAction>(std::move(path), "POST", std::move(body), caller.deviceToken,
                                           headersOf(caller, key));
}

Task<void> OrvanBackend::deleteAction(std::string id, ActionCaller caller) const {
    std::string path = actionPath(id);
    co_await send<Empty>(std::move(path), "DELETE", std::nullopt, caller.deviceToken, headersOf(caller), true);
}

Task<AccountAction> OrvanBackend::setActionPreference(std::string id, nlohmann::json changes,
                                                      ActionCaller caller) const {
    std::string path = actionPath(id, "preference");
    co_return co_await send<AccountAction>(std::move(path), "PUT", objectOf(std::move(changes)), caller.deviceToken,
                                           headersOf(caller));
}

}  // namespace orvan

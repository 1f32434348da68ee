/*
 * Reads and writes the JSON form of recording chats and builds the two POST requests that return
 * one. Both request methods put the ids into the path, wrap the caller's key in a header and await
 * send, whose reply is decoded by the from_json overloads below. They keep no state between calls,
 * so a caller repeating a request must pass the same key itself.
 */
#include "core/service/RecordingChat.h"

#include <utility>

#include "base/Json.h"
#include "core/service/PathSegment.h"

namespace orvan {

// A missing required key here fails the whole reply, not just this member:
// {"passages":1,"complete":true} is refused for want of through_seconds.
void from_json(const nlohmann::json& json, OrvanBackend::RecordingChat::Attached& attached) {
    attached.passages = jsonRequire<std::int64_t>(json, "passages");
    attached.throughSeconds = jsonRequire<double>(json, "through_seconds");
    attached.complete = jsonRequire<bool>(json, "complete");
    attached.contextRevision = jsonOptional<std::int64_t>(json, "context_revision");
    attached.chars = jsonOptional<std::int64_t>(json, "chars");
}

void to_json(nlohmann::json& json, const OrvanBackend::RecordingChat::Attached& attached) {
    json = nlohmann::json::object();
    json["passages"] = attached.passages;
    json["through_seconds"] = attached.throughSeconds;
    json["complete"] = attached.complete;
    jsonPutOptional(json, "context_revision", attached.contextRevision);
    jsonPutOptional(json, "chars", attached.chars);
}

void from_json(const nlohmann::json& json, OrvanBackend::RecordingChat& chat) {
    chat.model = jsonOptional<std::string>(json, "model");
    chat.automatic = jsonOptional<bool>(json, "automatic");
    chat.attached = jsonOptional<OrvanBackend::RecordingChat::Attached>(json, "attached");
    chat.unchanged = jsonOptional<bool>(json, "unchanged");
    // Read last, so when this one fails the fields above have already been assigned; chat is
    // usable only after a normal return.
    chat.sessionID = jsonRequire<std::string>(json, "session_id");
}

void to_json(nlohmann::json& json, const OrvanBackend::RecordingChat& chat) {
    json = nlohmann::json::object();
    jsonPutOptional(json, "model", chat.model);
    jsonPutOptional(json, "automatic", chat.automatic);
    jsonPutOptional(json, "attached", chat.attached);
    jsonPutOptional(json, "unchanged", chat.unchanged);
    json["session_id"] = chat.sessionID;
}

// The strings are taken by value so that the coroutine owns them; references could outlive the
// caller's temporaries across a suspension.
Task<OrvanBackend::RecordingChat> OrvanBackend::chatAboutRecording(std::string recordingID,
                                                                   std::optional<std::string> model,
                                                                   std::optional<std::string> title, std::string key,
                                                                   std::string deviceToken) const {
    // Both keys always go out; an absent value is sent as null so the backend chooses.
    nlohmann::json body = nlohmann::json::object();
    // Both arms are spelled as json to give the conditional that type; a bare *model beside
    // nullptr would not yield a JSON null.
    body["model"] = model ? nlohmann::json(*model) : nlohmann::json(nullptr);
    body["title"] = title ? nlohmann::json(*title) : nlohmann::json(nullptr);
    std::string path = "api/v1/recordings/" + pathSegment(recordingID) + "/chat";
    std::string method = "POST";
    Headers headers{{"Idempotency-Key", std::move(key)}};
    co_return co_await send<RecordingChat>(std::move(path), std::move(method), std::move(body), std::move(deviceToken),
                                           std::move(headers));
}

Task<OrvanBackend::RecordingChat> OrvanBackend::reattachRecordingChat(std::string recordingID, std::string sessionID,
                                                                      std::string key, std::string deviceToken) const {
    std::string path = "api/v1/recordings/" + pathSegment(recordingID) + "/chat/" + pathSegment(sessionID) + "/attach";
    std::string method = "POST";
    Headers headers{{"Idempotency-Key", std::move(key)}};
    // An explicit empty object goes out as {}, whereas a default-constructed json would be null.
    co_return co_await send<RecordingChat>(std::move(path), std::move(method), nlohmann::json::object(),
                                           std::move(deviceToken), std::move(headers));
}

}  // namespace orvan

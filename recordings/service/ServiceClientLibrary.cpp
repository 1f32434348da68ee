/*
 * Lists, reads, renames, deletes and retries recordings on the service, and holds the two request
 * builders that other parts of the client share. queryRequest and jsonRequest both start from
 * makeRequest, which supplies address and headers, and add a query or a JSON body. The methods
 * then hand the request to response<T>, which decodes the reply. Where the reply type is private
 * here, a small coroutine awaits it and passes on the one value the caller needs.
 */
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "core/service/PathSegment.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

namespace {

struct SpeakerNameResponse {
    std::string name;
};
void from_json(const nlohmann::json& json, SpeakerNameResponse& reply) {
    reply.name = jsonRequire<std::string>(json, "name");
}

struct DeleteReceipt {
    // Optional, so a reply without the field still decodes.
    std::optional<bool> deleted;
};
void from_json(const nlohmann::json& json, DeleteReceipt& receipt) {
    receipt.deleted = jsonOptional<bool>(json, "deleted");
}

// The title reply.
struct Response {
    std::string title;
};
void from_json(const nlohmann::json& json, Response& reply) { reply.title = jsonRequire<std::string>(json, "title"); }

Task<std::string> storedName(Task<SpeakerNameResponse> reply) { co_return (co_await std::move(reply)).name; }
Task<std::string> storedTitle(Task<Response> reply) { co_return (co_await std::move(reply)).title; }
// The flag in the reply is not looked at; awaiting still matters, because a failed request or an
// unreadable reply throws here.
Task<void> deleted(Task<DeleteReceipt> reply) { (void)co_await std::move(reply); }

}  // namespace

// Stands outside the unnamed namespace because the receipt is a member type of ServiceClient:
// argument-dependent lookup searches orvan for its from_json and would not find one hidden in the
// unnamed namespace.
void from_json(const nlohmann::json& json, ServiceClient::RetryReceipt& receipt) {
    receipt.queued = jsonRequire<bool>(json, "queued");
    receipt.phase = jsonOptional<std::string>(json, "phase");
}

// Keeps the method that makeRequest sets, which is GET. The token is a plain string here, so these
// requests carry an authorization.
HTTPRequest ServiceClient::queryRequest(std::string_view path, const std::string& token,
                                        const std::vector<QueryItem>& items) const {
    HTTPRequest request = makeRequest(path, token);
    setQuery(request, items);
    return request;
}

// The token is optional because the sign-in calls use this builder before any token exists. The
// content type is set here since makeRequest prepares requests without a body.
HTTPRequest ServiceClient::jsonRequest(std::string_view path, const std::optional<std::string>& token,
                                       std::string method, const nlohmann::json& body) const {
    HTTPRequest request = makeRequest(path, token);
    request.method = std::move(method);
    request.headers.set("Content-Type", "application/json");
    request.body = toBytes(body.dump());
    return request;
}

Task<std::vector<ServerRecording>> ServiceClient::recordings(std::string token, std::optional<UUID> before,
                                                             std::string query, std::int64_t limit,
                                                             std::optional<std::set<std::string>> people) const {
    std::vector<QueryItem> items = {{"limit", std::to_string(limit)}};
    if (before) items.push_back({"before", before->uppercase()});
    // An empty search text means no search and is left out of the query.
    if (!query.empty()) items.push_back({"q", query});
    // No set and an empty set both add nothing, so neither filters by person. A set of the
    // unassigned key and "k1" gives include_unassigned=true and creators=k1; further people repeat
    // the creators key. The set is ordered, so equal sets give equal queries.
    for (const std::string& key : people.value_or(std::set<std::string>{})) {
        if (key == RecordingPerson::unassigned) {
            items.push_back({"include_unassigned", "true"});
        } else {
            items.push_back({"creators", key});
        }
    }
    return response<std::vector<ServerRecording>>(queryRequest("api/v1/recordings", token, items));
}

Task<std::vector<RecordingPerson>> ServiceClient::recordingPeople(std::string token) const {
    return response<std::vector<RecordingPerson>>(makeRequest("api/v1/recording-people", token));
}

// Only builds an address: nothing is sent and no token is attached. It takes the lower-case form
// of the recording path.
std::string ServiceClient::meetingFeedBase(const UUID& recording) const {
    return baseURL_.appendingPath(lowerCaseRecordingPath(recording)).str();
}

Task<ServerTranscriptPage> ServiceClient::transcript(UUID recordingID, std::string token, std::int64_t offset,
                                                     std::optional<std::int64_t> watermark) const {
    std::vector<QueryItem> items = {{"offset", std::to_string(offset)}};
    // Sent only when the caller has one; the offset goes out even when it is 0.
    if (watermark) items.push_back({"watermark", std::to_string(*watermark)});
    return response<ServerTranscriptPage>(queryRequest(recordingPath(recordingID), token, items));
}

Task<std::string> ServiceClient::renameSpeaker(UUID recordingID, std::string binding, std::string name,
                                               std::string token) const {
    const nlohmann::json body = {{"binding", binding}, {"name", name}};
    // The result is the name in the reply, not the argument, so callers should show what is
    // returned.
    return storedName(
        response<SpeakerNameResponse>(jsonRequest(recordingPath(recordingID, "/speakers"), token, "PUT", body)));
}

Task<RecordingDeletionImpact> ServiceClient::deletionImpact(UUID recordingID, std::string token) const {
    return response<RecordingDeletionImpact>(makeRequest(recordingPath(recordingID, "/deletion-impact"), token));
}

Task<void> ServiceClient::deleteRecording(UUID recordingID, std::string token) const {
    // Built by hand because jsonRequest would add a body and a content type to the DELETE.
    HTTPRequest request = makeRequest(recordingPath(recordingID), token);
    request.method = "DELETE";
    return deleted(response<DeleteReceipt>(std::move(request)));
}

Task<ServiceClient::RetryReceipt> ServiceClient::retryTranscription(UUID recordingID, UUID operationID,
                                                                    std::string token) const {
    // The caller supplies the operation id; this method neither creates nor remembers one.
    const nlohmann::json body = {{"operation_id", operationID.uppercase()}};
    return response<RetryReceipt>(jsonRequest(recordingPath(recordingID, "/retry"), token, "POST", body));
}

Task<std::string> ServiceClient::renameRecording(UUID recordingID, std::string title, std::string expectedTitle,
                                                 std::string token) const {
    // The title the caller last saw goes along with the new one, so the service can compare it
    // with the stored title. As with speakers, the title in the reply is returned.
    const nlohmann::json body = {{"title", title}, {"expected_title", expectedTitle}};
    return storedTitle(response<Response>(jsonRequest(recordingPath(recordingID, "/title"), token, "PUT", body)));
}

}  // namespace orvan

/*
 * Turns the job records into JSON and back, gives their enums a text form and makes the account
 * and item keys hashable. Each reader fills a local record and moves it into the target as its
 * last step, so a JsonError halfway leaves the caller's value as it was. The member names and enum
 * words are the stored form: writer and reader must change together.
 */
#include "core/jobs/Job.h"

#include "base/HashCombine.h"
#include "base/Json.h"

namespace orvan {

void to_json(nlohmann::json& json, const AccountKey& account) {
    json = nlohmann::json::object();
    json["issuer"] = account.issuer;
    json["subject"] = account.subject;
}

void from_json(const nlohmann::json& json, AccountKey& account) {
    AccountKey out;
    out.issuer = jsonRequire<std::string>(json, "issuer");
    out.subject = jsonRequire<std::string>(json, "subject");
    account = std::move(out);
}

// Meant for showing, not as a key: kind "a:b" with id "c" and kind "a" with id "b:c" both give
// "a:b:c".
std::string toString(const ItemRef& item) { return item.kind + ":" + item.id; }

void to_json(nlohmann::json& json, const ItemRef& item) {
    json = nlohmann::json::object();
    json["kind"] = item.kind;
    json["id"] = item.id;
}

void from_json(const nlohmann::json& json, ItemRef& item) {
    ItemRef out;
    out.kind = jsonRequire<std::string>(json, "kind");
    out.id = jsonRequire<std::string>(json, "id");
    item = std::move(out);
}

std::string_view toString(JobExecutor executor) noexcept {
    switch (executor) {
        case JobExecutor::device: return "device";
        case JobExecutor::platform: return "platform";
        case JobExecutor::backend: return "backend";
    }
    // Reached only by a value outside the enumerators, since the switch covers them all.
    return "device";
}

std::optional<JobExecutor> parseJobExecutor(std::string_view text) noexcept {
    if (text == "device") return JobExecutor::device;
    if (text == "platform") return JobExecutor::platform;
    if (text == "backend") return JobExecutor::backend;
    return std::nullopt;
}

void to_json(nlohmann::json& json, const JobExecutor& executor) { json = std::string(toString(executor)); }

void from_json(const nlohmann::json& json, JobExecutor& executor) {
    const auto text = jsonDecode<std::string>(json);
    const auto parsed = parseJobExecutor(text);
    // Text that is no known word is refused instead of falling back to a default, so the executor
    // is never guessed.
    if (!parsed) throw JsonError::invalidValue("", "not an executor: " + text);
    executor = *parsed;
}

void to_json(nlohmann::json& json, const JobRemote& remote) {
    json = nlohmann::json::object();
    jsonPutOptional(json, "operationID", remote.operationID);
    jsonPutOptional(json, "sessionID", remote.sessionID);
    jsonPutOptional(json, "recordingID", remote.recordingID);
    jsonPutOptional(json, "runID", remote.runID);
    jsonPutOptional(json, "cursor", remote.cursor);
    json["serverJobIDs"] = remote.serverJobIDs;
    jsonPutOptional(json, "subjectID", remote.subjectID);
}

void from_json(const nlohmann::json& json, JobRemote& remote) {
    JobRemote out;
    out.operationID = jsonOptional<std::string>(json, "operationID");
    out.sessionID = jsonOptional<std::string>(json, "sessionID");
    out.recordingID = jsonOptional<std::string>(json, "recordingID");
    out.runID = jsonOptional<std::string>(json, "runID");
    out.cursor = jsonOptional<std::int64_t>(json, "cursor");
    // The one required member: an empty list must be written as such, because a record without it
    // fails to load.
    out.serverJobIDs = jsonRequire<std::vector<std::string>>(json, "serverJobIDs");
    out.subjectID = jsonOptional<std::string>(json, "subjectID");
    remote = std::move(out);
}

std::string_view toString(JobError::Code code) noexcept {
    switch (code) {
        case JobError::Code::staleEpoch: return "staleEpoch";
        case JobError::Code::notSignedIn: return "notSignedIn";
        case JobError::Code::unknownJob: return "unknownJob";
        case JobError::Code::ended: return "ended";
    }
    return "unknownJob";
}

// The text is for people; equality and callers go by the code.
JobError::JobError(Code code) : Error("job error: " + std::string(toString(code))), code_(code) {}

}  // namespace orvan

// Defined outside orvan because it is a specialization of std::hash.
std::size_t std::hash<orvan::AccountKey>::operator()(const orvan::AccountKey& key) const noexcept {
    return orvan::hashCombine(std::hash<std::string>{}(key.issuer), std::hash<std::string>{}(key.subject));
}

// Uses the same two fields as ItemRef's equality, so equal items hash alike. A field added to one
// must be looked at for the other.
std::size_t std::hash<orvan::ItemRef>::operator()(const orvan::ItemRef& item) const noexcept {
    return orvan::hashCombine(std::hash<std::string>{}(item.kind), std::hash<std::string>{}(item.id));
}

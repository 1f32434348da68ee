/*
 * Turns widget snapshots into JSON and back, and keeps one such file in step with the active
 * identity. save goes through the identity check, any pending removal, the encoder and a search
 * for non-finite numbers before the atomic write; read goes the other way, from a size-limited
 * load through the strict decoder to the identity and validity checks. activate has to name an
 * identity before save will write for it, and both hold lock_ while they use activeIdentity_ and
 * removalPending_. read is static, takes no lock and answers any standard exception with an empty
 * optional.
 */
#include "recordings/home/RecordingsWidgetSnapshotStore.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/Files.h"
#include "base/Json.h"

namespace orvan {
namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;

double referenceSeconds(TimePoint time) { return toReferenceSeconds(time); }

TimePoint dateAt(const nlohmann::json& json, const char* key) {
    return fromReferenceSeconds(jsonRequire<double>(json, key));
}

UUID uuidAt(const nlohmann::json& json, const char* key) {
    const std::optional<UUID> id = UUID::parse(jsonRequire<std::string>(json, key));
    // An unparsable id rejects the whole snapshot instead of leaving a row with an empty id.
    if (!id) throw JsonError::invalidValue(key, "not a UUID");
    return *id;
}

// These names are both what the file stores and what stateAt matches against, so renaming one
// makes files already written with that state fail to decode.
const char* stateName(CaptureState state) {
    switch (state) {
        case CaptureState::recording: return "recording";
        case CaptureState::paused: return "paused";
        case CaptureState::stopped: return "stopped";
        case CaptureState::interrupted: return "interrupted";
        case CaptureState::importing: return "importing";
    }
    return "";
}

CaptureState stateAt(const nlohmann::json& json, const char* key) {
    const std::string name = jsonRequire<std::string>(json, key);
    // The match is case-sensitive: "Recording" equals none of the five names and reaches the
    // throw. A state added to stateName must be listed here too, or it would be written but not
    // read back.
    for (CaptureState s : {CaptureState::recording, CaptureState::paused, CaptureState::stopped,
                           CaptureState::interrupted, CaptureState::importing})
        if (name == stateName(s)) return s;
    throw JsonError::invalidValue(key, "not a capture state");
}

// Treats an explicit null like an absent key, so either one leaves an optional section unset. The
// pointer refers into json and is good only while json lives unchanged.
const nlohmann::json* member(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

// ordered_json keeps keys in the order they are inserted, so the order of these statements is the
// order in the file. Each optional section is written only when it is set, and the decoder takes
// its absence as unset.
nlohmann::ordered_json widgetSnapshotJSON(const RecordingsWidgetSnapshot& s) {
    nlohmann::ordered_json json;
    json["identity"] = {{"userID", s.identity.userID}, {"workspaceID", s.identity.workspaceID}};
    json["updatedAt"] = referenceSeconds(s.updatedAt);
    json["updatedUptime"] = s.updatedUptime;
    json["expiresAt"] = referenceSeconds(s.expiresAt);
    if (s.lastMeeting) {
        nlohmann::ordered_json m{{"id", s.lastMeeting->id.uppercase()},
                                 {"title", s.lastMeeting->title},
                                 {"startedAt", referenceSeconds(s.lastMeeting->startedAt)}};
        // Tests presence, not value: a duration of 0.0 is still written, while an unset one leaves
        // the key out.
        if (s.lastMeeting->durationSeconds) m["durationSeconds"] = *s.lastMeeting->durationSeconds;
        json["lastMeeting"] = m;
    }
    if (s.nextMeeting)
        json["nextMeeting"] = {{"title", s.nextMeeting->title}, {"start", referenceSeconds(s.nextMeeting->start)}};
    if (s.totals)
        json["totals"] = {{"transcribedSeconds", s.totals->transcribedSeconds},
                          {"meetingsThisMonth", s.totals->meetingsThisMonth},
                          {"monthStart", referenceSeconds(s.totals->monthStart)},
                          {"monthEnd", referenceSeconds(s.totals->monthEnd)}};
    if (s.openItems) {
        // Starts as an explicit array because a default-constructed value is null. With no rows it
        // would stay null, and the decoder accepts only an array here.
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const auto& row : s.openItems->rows) {
            nlohmann::ordered_json r{{"id", row.id.uppercase()},
                                     {"recordingID", row.recordingID.uppercase()},
                                     {"title", row.title},
                                     {"meetingTitle", row.meetingTitle}};
            if (row.dueDate) r["dueDate"] = *row.dueDate;
            r["noDueDate"] = row.noDueDate;
            r["version"] = row.version;
            r["canEdit"] = row.canEdit;
            rows.push_back(r);
        }
        json["openItems"] = {{"count", s.openItems->count}, {"rows", rows}};
    }
    if (s.activeRecording)
        json["activeRecording"] = {{"title", s.activeRecording->title},
                                   {"elapsedSeconds", s.activeRecording->elapsedSeconds},
                                   {"measuredAt", referenceSeconds(s.activeRecording->measuredAt)},
                                   {"state", stateName(s.activeRecording->state)},
                                   {"validUntil", referenceSeconds(s.activeRecording->validUntil)}};
    json["lockScreenTitles"] = s.lockScreenTitles;
    return json;
}

// Fills the structs directly instead of through their make functions, so stored values are taken
// as they stand, with no clamping. The brace initialisers are positional and depend on the order
// of the fields in the snapshot's structs. Keys that are not asked for here are ignored.
RecordingsWidgetSnapshot widgetSnapshotFromJSON(const nlohmann::json& json) {
    requireJsonObject(json);
    RecordingsWidgetSnapshot s;
    s.identity = jsonRequire<Identity>(json, "identity");
    s.updatedAt = dateAt(json, "updatedAt");
    s.updatedUptime = jsonRequire<double>(json, "updatedUptime");
    s.expiresAt = dateAt(json, "expiresAt");
    if (const nlohmann::json* m = member(json, "lastMeeting")) {
        requireJsonObject(*m);
        s.lastMeeting =
            RecordingsWidgetSnapshot::Meeting{uuidAt(*m, "id"), jsonRequire<std::string>(*m, "title"),
                                              dateAt(*m, "startedAt"), jsonOptional<double>(*m, "durationSeconds")};
    }
    if (const nlohmann::json* n = member(json, "nextMeeting")) {
        requireJsonObject(*n);
        s.nextMeeting =
            RecordingsWidgetSnapshot::NextMeeting{jsonRequire<std::string>(*n, "title"), dateAt(*n, "start")};
    }
    if (const nlohmann::json* t = member(json, "totals")) {
        requireJsonObject(*t);
        s.totals = RecordingsWidgetSnapshot::Totals{jsonRequire<double>(*t, "transcribedSeconds"),
                                                    jsonRequire<std::int64_t>(*t, "meetingsThisMonth"),
                                                    dateAt(*t, "monthStart"), dateAt(*t, "monthEnd")};
    }
    if (const nlohmann::json* o = member(json, "openItems")) {
        requireJsonObject(*o);
        RecordingsWidgetSnapshot::OpenItems items;
        items.count = jsonRequire<std::int64_t>(*o, "count");
        // at throws nlohmann's own exception when the key is missing, not a JsonError; it still
        // derives from std::exception, so read catches it.
        const nlohmann::json& rows = o->at("rows");
        if (!rows.is_array()) throw JsonError::wrongType("rows", "array");
        for (const nlohmann::json& r : rows) {
            requireJsonObject(r);
            items.rows.push_back({uuidAt(r, "id"), uuidAt(r, "recordingID"), jsonRequire<std::string>(r, "title"),
                                  jsonRequire<std::string>(r, "meetingTitle"), jsonOptional<std::string>(r, "dueDate"),
                                  jsonRequire<bool>(r, "noDueDate"), jsonRequire<std::int64_t>(r, "version"),
                                  jsonRequire<bool>(r, "canEdit")});
        }
        s.openItems = std::move(items);
    }
    if (const nlohmann::json* a = member(json, "activeRecording")) {
        requireJsonObject(*a);
        s.activeRecording = RecordingsWidgetSnapshot::ActiveRecording{
            jsonRequire<std::string>(*a, "title"), jsonRequire<double>(*a, "elapsedSeconds"), dateAt(*a, "measuredAt"),
            stateAt(*a, "state"), dateAt(*a, "validUntil")};
    }
    s.lockScreenTitles = jsonRequire<bool>(json, "lockScreenTitles");
    return s;
}

namespace {

// JSON has no form for NaN or the infinities.
void requireFinite(const nlohmann::ordered_json& json) {
    // nlohmann's dump writes NaN and the infinities as null without an error, so they have to be
    // caught before the text is made.
    if (json.is_number_float() && !std::isfinite(json.get<double>()))
        throw JsonError::invalidValue("", "a number that is not finite");
    // Objects and arrays are both walked, which reaches numbers nested as deep as the rows of
    // openItems.
    if (json.is_structured())
        for (const auto& item : json) requireFinite(item);
}

}  // namespace

// Expects the caller to hold lock_. The flag is cleared only after the removal returns, so when
// that throws the change stays pending for the next call.
bool RecordingsWidgetSnapshotStore::settleRemoval() {
    if (!removalPending_) return true;
    removeFileIfExists(directory_ / fileName);
    removalPending_ = false;
    return true;
}

void RecordingsWidgetSnapshotStore::activate(const std::optional<Identity>& identity) {
    std::lock_guard guard(lock_);
    // Activating the same identity again keeps its file, unless a removal is still owed from an
    // earlier change; then this call retries it.
    if (activeIdentity_ && identity && activeIdentity_->sameIDs(*identity)) {
        settleRemoval();
        return;
    }
    // The identity and the flag are both set before the removal is tried, so an exception leaves
    // the store on the new identity with the removal still owed. The first activation of a fresh
    // store also comes here, since activeIdentity_ starts empty, and so removes a file left by an
    // earlier store even if it has the same identity.
    activeIdentity_ = identity;
    removalPending_ = true;
    settleRemoval();
}

bool RecordingsWidgetSnapshotStore::save(const RecordingsWidgetSnapshot& snapshot) {
    std::lock_guard guard(lock_);
    // Checked before anything touches the disk, so a refused save does not even create the folder.
    if (!activeIdentity_ || !activeIdentity_->sameIDs(snapshot.identity)) return false;
    settleRemoval();  // the previous identity's file goes first, or nothing is written
    createPrivateDirectory(directory_);
    const nlohmann::ordered_json json = widgetSnapshotJSON(snapshot);
    // Has to run before the write, so that a bad number leaves the existing file as it was.
    requireFinite(json);
    const std::string text = json.dump();
    writeFileAtomic(directory_ / fileName, text, FileMode::privateFile);
    return true;
}

std::optional<RecordingsWidgetSnapshot> RecordingsWidgetSnapshotStore::read(const std::filesystem::path& directory,
                                                                            const Identity& expected,
                                                                            const Clock& clock) {
    try {
        const std::optional<Bytes> data = readFileIfExists(directory / fileName, kMaxFileBytes);
        if (!data) return std::nullopt;
        const RecordingsWidgetSnapshot snapshot = widgetSnapshotFromJSON(parseJson(*data));
        // The file may belong to another identity, for instance one whose removal is still
        // pending, so the reader checks the ids itself.
        if (!snapshot.identity.sameIDs(expected)) return std::nullopt;
        // Converted to seconds as a double, the form in which updatedUptime is stored and
        // compared.
        const double uptime = std::chrono::duration<double>(clock.continuousNow().time_since_epoch()).count();
        if (!snapshot.isValid(clock.wallNow(), uptime)) return std::nullopt;
        return snapshot;
    } catch (const std::exception&) {
        // A damaged file, a wrong type or a failed load looks the same to the caller as having no
        // snapshot.
        return std::nullopt;
    }
}

}  // namespace orvan

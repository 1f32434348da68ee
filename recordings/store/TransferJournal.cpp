/*
 * Keeps one sealed file per transfer intent and the rules by which an intent changes phase. The
 * methods of TransferIntent change it in memory only, so a change lasts only after
 * TransferJournal::save. An intent starts as prepared, becomes scheduled with a task, and moves on
 * when an HTTP completion arrives or its task is no longer live. TransferStaging keeps bodies in
 * files named by ID, and sweep deletes those whose ID is not to be kept.
 */
#include "recordings/store/TransferJournal.h"

#include "base/Files.h"
#include "base/Json.h"
#include "recordings/store/RecordingError.h"
#include "recordings/store/RecordingStore.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

// These names are stored in the files, so changing one makes saved intents with that phase
// unreadable. A new phase needs a row here: without it toString gives an empty name, which
// readPhase rejects.
constexpr std::array<std::pair<TransferPhase, std::string_view>, 5> kPhases{{
    {TransferPhase::prepared, "prepared"},
    {TransferPhase::scheduled, "scheduled"},
    {TransferPhase::needsReconciliation, "needsReconciliation"},
    {TransferPhase::needsRetry, "needsRetry"},
    {TransferPhase::canceled, "canceled"},
}};

TransferPhase readPhase(const nlohmann::json& value) {
    if (!value.is_string()) throw JsonError::wrongType("", "string");
    for (const auto& [phase, name] : kPhases)
        if (name == value.get_ref<const std::string&>()) return phase;
    throw JsonError::invalidValue("", "unknown phase");
}

}  // namespace

std::string_view toString(TransferPhase phase) {
    for (const auto& [p, name] : kPhases)
        if (p == phase) return name;
    return "";
}

TransferIntent TransferIntent::make(Identity identity, UUID recordingID, UUID rangeID, TimePoint authorizationUntil) {
    return TransferIntent{UUID::random(),     std::move(identity),     recordingID, rangeID,
                          authorizationUntil, TransferPhase::prepared, std::nullopt};
}

// The end time is exclusive: at equal to authorizationUntil is refused. An intent already
// scheduled, or waiting for reconciliation, cannot be scheduled again.
bool TransferIntent::maySchedule(const Identity& by, TimePoint at) const {
    return by == identity && at < authorizationUntil &&
           (phase == TransferPhase::prepared || phase == TransferPhase::needsRetry);
}

void TransferIntent::scheduled(std::int64_t task, const Identity& by, TimePoint at) {
    // Checked before any field changes, so a refused intent keeps its task and phase.
    if (!maySchedule(by, at)) throw RecordingError(RecordingError::Kind::unauthorized);
    taskID = task;
    phase = TransferPhase::scheduled;
}

void TransferIntent::receivedHTTPCompletion(bool success) {
    // A completion that arrives after cancellation must not revive the intent, since needsRetry
    // would let it be scheduled again.
    if (phase == TransferPhase::canceled) return;
    phase = success ? TransferPhase::needsReconciliation : TransferPhase::needsRetry;
}

// With task 7 scheduled and live tasks 3 and 9, the intent moves to needsReconciliation, from
// which maySchedule refuses it; if 7 is still live nothing changes.
void TransferIntent::reconcileTaskInventory(const std::set<std::int64_t>& liveTasks) {
    if (phase == TransferPhase::scheduled && taskID && !liveTasks.contains(*taskID))
        phase = TransferPhase::needsReconciliation;
}

void to_json(nlohmann::ordered_json& j, const TransferIntent& t) {
    j = nlohmann::ordered_json::object();
    j["id"] = t.id.uppercase();
    j["identity"] = t.identity;
    j["recordingID"] = t.recordingID.uppercase();
    j["rangeID"] = t.rangeID.uppercase();
    j["authorizationUntil"] = storejson::date(t.authorizationUntil);
    j["phase"] = toString(t.phase);
    if (t.taskID) j["taskID"] = *t.taskID;
}

void from_json(const nlohmann::json& j, TransferIntent& t) {
    t.id = storejson::require(j, "id", storejson::readUUID);
    t.identity = jsonRequire<Identity>(j, "identity");
    t.recordingID = storejson::require(j, "recordingID", storejson::readUUID);
    t.rangeID = storejson::require(j, "rangeID", storejson::readUUID);
    t.authorizationUntil = storejson::require(j, "authorizationUntil", storejson::readDate);
    t.phase = storejson::require(j, "phase", readPhase);
    t.taskID = jsonOptional<std::int64_t>(j, "taskID");
}

TransferJournal::TransferJournal(fs::path root, crypto::SymmetricKey key)
    : root_(std::move(root)), key_(std::move(key)) {
    createPrivateDirectory(root_, PrivateParents::yes);
}

void TransferJournal::save(const TransferIntent& intent) const {
    nlohmann::ordered_json j = intent;
    const std::string json = storejson::write(j);
    Bytes sealed;
    crypto::sealAESGCMInto(key_, reinterpret_cast<const std::uint8_t*>(json.data()), json.size(), sealed);
    // Written whole beside the target, synchronised, renamed into place and the folder synchronised.
    writeFileAtomic(file(intent.id), sealed);
}

TransferIntent TransferJournal::load(const UUID& id) const {
    const Bytes data = readFile(file(id), std::size_t(1) << 24);
    const Bytes plain = RecordingStore::sealedBox(data).open(key_);
    TransferIntent intent = jsonDecode<TransferIntent>(parseJson(plain));
    // The ID inside must match the one in the file name, so an intent stored under another's name
    // is not taken for it.
    if (intent.id != id) throw RecordingError(RecordingError::Kind::corruptAudio);
    return intent;
}

void TransferJournal::removeReconciled(const UUID& id) const {
    // Loading first means that an intent which cannot be read throws and its file stays. A
    // scheduled one is refused, as its task may still be live.
    if (load(id).phase == TransferPhase::scheduled) throw RecordingError(RecordingError::Kind::invalidTransition);
    removeFileIfExists(file(id));
}

std::vector<TransferIntent> TransferJournal::all() const {
    std::vector<TransferIntent> out;
    // Only IDs are gathered while the folder is listed, and intents are loaded after the listing
    // has succeeded. Files whose names are not UUIDs are skipped, but one intent that fails to
    // load fails the whole call. The order is that of the directory, which is unspecified.
    std::vector<UUID> ids;
    std::error_code error;
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".intent") continue;
        if (const auto id = UUID::parse(it->path().stem().string())) ids.push_back(*id);
    }
    if (error) throw FileError("list", root_, error.value());
    for (const UUID& id : ids) out.push_back(load(id));
    return out;
}

fs::path TransferStaging::stage(const Bytes& body, const UUID& id) const {
    createPrivateDirectory(root, PrivateParents::yes);
    // Staging the same ID again replaces the earlier body.
    writeFileAtomic(url(id), body);
    return url(id);
}

void TransferStaging::remove(const UUID& id) const { removeFileIfExists(url(id)); }

// The caller must pass the ID of every body still needed. A folder that cannot be opened, such as
// one not yet created, counts as nothing to sweep.
std::int64_t TransferStaging::sweep(const std::set<UUID>& keeping) const {
    std::error_code error;
    fs::directory_iterator it(root, error);
    if (error) return 0;
    std::vector<fs::path> doomed;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(suffix)) continue;
        const auto id = UUID::parse(std::string_view(name).substr(0, name.size() - suffix.size()));
        // A name with the suffix but no valid UUID before it is deleted too, since no intent could
        // refer to it.
        if (id && keeping.contains(*id)) continue;
        doomed.push_back(entry.path());
    }
    // Deleting waits until the listing is over, because whether an iterator notices changes made
    // to its folder meanwhile is unspecified.
    for (const fs::path& p : doomed) removeFileIfExists(p);
    return std::int64_t(doomed.size());
}

}  // namespace orvan

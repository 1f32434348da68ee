/*
 * Turns a recording's manifest into stored JSON text and back, and decides when a held manifest
 * may be replaced and when its audio may be removed. encodeManifest goes through the to_json
 * overloads, decodeManifest through the from_json ones, which throw on a missing required key or a
 * wrong type. Both directions share one name table for each state enum. A new field needs a line
 * in both the to_json and the from_json of its type, or it is lost on a round trip.
 */
#include "recordings/store/RecordingManifest.h"

#include <array>
#include <utility>

#include "base/Json.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

namespace {

// The names are part of the stored format: after renaming one, manifests already written with the
// old name no longer decode. The row count is spelled out, so a new state needs both a row and a
// larger count.
constexpr std::array<std::pair<CaptureState, std::string_view>, 5> kCaptureNames{{
    {CaptureState::recording, "recording"},
    {CaptureState::paused, "paused"},
    {CaptureState::stopped, "stopped"},
    {CaptureState::interrupted, "interrupted"},
    {CaptureState::importing, "importing"},
}};

constexpr std::array<std::pair<ProcessingState, std::string_view>, 7> kProcessingNames{{
    {ProcessingState::pending, "pending"},
    {ProcessingState::waitingForAccess, "waitingForAccess"},
    {ProcessingState::waitingForNetwork, "waitingForNetwork"},
    {ProcessingState::waitingForCredit, "waitingForCredit"},
    {ProcessingState::waitingForService, "waitingForService"},
    {ProcessingState::complete, "complete"},
    {ProcessingState::needsAttention, "needsAttention"},
}};

template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    // A state without a row ends here. The empty text would then be written to the manifest and
    // refused by readState on the next load.
    return "";
}

template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [v, name] : table)
        if (name == text) return v;
    return std::nullopt;
}

// An unknown or differently cased name, such as "Recording", throws rather than falling back to a
// default state. The string check has to come first, because get_ref on another JSON type throws
// the library's own exception and not JsonError.
template <class E>
E readState(const nlohmann::json& value, std::optional<E> (*parse)(std::string_view)) {
    if (!value.is_string()) throw JsonError::wrongType("", "string");
    auto state = parse(value.get_ref<const std::string&>());
    if (!state) throw JsonError::invalidValue("", "unknown state \"" + value.get<std::string>() + "\"");
    return *state;
}

}  // namespace

std::string_view toString(CaptureState state) { return nameOf(kCaptureNames, state); }
std::string_view toString(ProcessingState state) { return nameOf(kProcessingNames, state); }
std::optional<CaptureState> parseCaptureState(std::string_view text) { return valueOf(kCaptureNames, text); }
std::optional<ProcessingState> parseProcessingState(std::string_view text) { return valueOf(kProcessingNames, text); }

// Fields that are not passed in keep the defaults of the struct, so a new manifest starts at
// revision 0 and writer epoch 1, recording and pending, with no ranges or gaps.
RecordingManifest RecordingManifest::make(UUID id, Identity identity, std::string title, TimePoint createdAt,
                                          std::int64_t sampleRate) {
    RecordingManifest m;
    m.id = id;
    m.identity = std::move(identity);
    m.title = std::move(title);
    m.createdAt = createdAt;
    m.sampleRate = sampleRate;
    return m;
}

// Reads just the last element of each list, so both must be kept in timeline order. Ranges ending
// at 8000 and 16000 with a gap ending at 24000 give 24000, but ranges 0 to 200 and then 0 to 100
// give 100.
std::int64_t RecordingManifest::endSample() const {
    const std::int64_t a = ranges.empty() ? 0 : ranges.back().endSample;
    const std::int64_t b = gaps.empty() ? 0 : gaps.back().endSample;
    return a > b ? a : b;
}

bool RecordingManifest::acceptsUpdate(const RecordingManifest& candidate) const {
    // Id and owner are compared before the revision, so that a higher revision cannot put another
    // recording's or another owner's manifest in place of this one.
    if (candidate.id != id || !(candidate.identity == identity)) return false;
    if (candidate.revision < revision) return false;
    if (candidate.revision > revision) return true;
    // From here the revisions are equal. A candidate that is no longer recording wins whatever
    // state is held; one still recording must not undo a held pause or stop. With both at revision
    // 4, stopped replaces recording, but recording does not replace paused.
    if (candidate.capture != CaptureState::recording) return true;
    if (capture != CaptureState::recording) return false;
    // With both sides recording, a held needsAttention stays until a higher revision or a change
    // of capture state arrives.
    return processing != ProcessingState::needsAttention;
}

// Walks the ranges and not the id set, so a durable id that belongs to no range adds nothing.
// Ranges 0 to 8000 and 8000 to 16000 with only the first durable give 16000 samples, 1 durable
// range, 8000 durable samples and allDurable false.
RangeFacts rangeFactsOf(const RecordingManifest& m) {
    RangeFacts facts;
    for (const AudioRange& range : m.ranges) {
        const std::int64_t samples = range.endSample - range.startSample;
        facts.samples += samples;
        if (m.durableRangeIDs.contains(range.id)) {
            ++facts.durableRanges;
            facts.durableSamples += samples;
        } else {
            facts.allDurable = false;
        }
    }
    return facts;
}

bool RecordingManifest::canRemoveAudio() const {
    // An absent recordedOffline reads as not offline, while an absent server confirmation below
    // reads as unconfirmed and keeps the audio. totalSamples only has to be present; a length of 0
    // passes.
    if (recordedOffline.value_or(false) || !totalSamples || capture != CaptureState::stopped || deletedLocally)
        return false;
    if (!serverCompletionConfirmed.value_or(false)) return false;
    // Each range must be in both sets; being durable alone is not enough. Without ranges the loop
    // finds no objection and the answer is true.
    for (const AudioRange& range : ranges)
        if (!durableRangeIDs.contains(range.id) || !committedRangeIDs.contains(range.id)) return false;
    return true;
}

void to_json(nlohmann::ordered_json& j, const AudioRange& r) {
    j = nlohmann::ordered_json::object();
    j["id"] = r.id.uppercase();
    j["startSample"] = r.startSample;
    j["endSample"] = r.endSample;
    j["sha256"] = r.sha256;
    // Left out when absent, so that absent and false stay distinct after a round trip; the
    // equality of ranges tells them apart.
    if (r.held) j["held"] = *r.held;
}

void from_json(const nlohmann::json& j, AudioRange& r) {
    r.id = storejson::require(j, "id", storejson::readUUID);
    r.startSample = jsonRequire<std::int64_t>(j, "startSample");
    r.endSample = jsonRequire<std::int64_t>(j, "endSample");
    r.sha256 = jsonRequire<std::string>(j, "sha256");
    r.held = jsonOptional<bool>(j, "held");
}

void to_json(nlohmann::ordered_json& j, const TimelineGap& g) {
    j = nlohmann::ordered_json::object();
    j["startSample"] = g.startSample;
    j["endSample"] = g.endSample;
    j["kind"] = g.kind;
}

void from_json(const nlohmann::json& j, TimelineGap& g) {
    g.startSample = jsonRequire<std::int64_t>(j, "startSample");
    g.endSample = jsonRequire<std::int64_t>(j, "endSample");
    g.kind = jsonRequire<std::string>(j, "kind");
}

void to_json(nlohmann::ordered_json& j, const LiveCheckpointMark& m) {
    j = nlohmann::ordered_json::object();
    j["revision"] = m.revision;
    j["totalSamples"] = m.totalSamples;
}

void from_json(const nlohmann::json& j, LiveCheckpointMark& m) {
    m.revision = jsonRequire<std::int64_t>(j, "revision");
    m.totalSamples = jsonRequire<std::int64_t>(j, "totalSamples");
}

// Required fields are written even when empty or false, optional ones only when set. ordered_json
// keeps the order of insertion, so moving a line here changes the stored text.
void to_json(nlohmann::ordered_json& j, const RecordingManifest& m) {
    using storejson::date;
    j = nlohmann::ordered_json::object();
    j["id"] = m.id.uppercase();
    j["identity"] = m.identity;
    j["title"] = m.title;
    j["createdAt"] = date(m.createdAt);
    j["sampleRate"] = m.sampleRate;
    j["revision"] = m.revision;
    j["writerEpoch"] = m.writerEpoch;
    j["capture"] = toString(m.capture);
    j["processing"] = toString(m.processing);
    // The empty array is set before the loop so that a manifest without ranges still has the key,
    // which from_json requires. The same holds for gaps.
    j["ranges"] = nlohmann::ordered_json::array();
    for (const auto& r : m.ranges) j["ranges"].push_back(r);
    j["gaps"] = nlohmann::ordered_json::array();
    for (const auto& g : m.gaps) j["gaps"].push_back(g);
    if (m.totalSamples) j["totalSamples"] = *m.totalSamples;
    j["durableRangeIDs"] = storejson::uuidSet(m.durableRangeIDs);
    j["committedRangeIDs"] = storejson::uuidSet(m.committedRangeIDs);
    j["deletedLocally"] = m.deletedLocally;
    if (m.lastError) j["lastError"] = *m.lastError;
    if (m.serverCompletionConfirmed) j["serverCompletionConfirmed"] = *m.serverCompletionConfirmed;
    j["localAudioRemoved"] = m.localAudioRemoved;
    if (m.serverRecordingID) j["serverRecordingID"] = m.serverRecordingID->uppercase();
    if (m.liveEndsAt) j["liveEndsAt"] = date(*m.liveEndsAt);
    if (m.calendarAttendees) j["calendarAttendees"] = *m.calendarAttendees;
    if (m.calendarEventTitle) j["calendarEventTitle"] = *m.calendarEventTitle;
    if (m.sharedSourceBytes) j["sharedSourceBytes"] = *m.sharedSourceBytes;
    if (m.sharedOpenedAt) j["sharedOpenedAt"] = date(*m.sharedOpenedAt);
    if (m.importedSourceName) j["importedSourceName"] = *m.importedSourceName;
    if (m.importDecodeComplete) j["importDecodeComplete"] = *m.importDecodeComplete;
    if (m.liveCapture) j["liveCapture"] = *m.liveCapture;
    if (m.liveCheckpoint) j["liveCheckpoint"] = *m.liveCheckpoint;
    if (m.liveError) j["liveError"] = *m.liveError;
    if (m.recordedOffline) j["recordedOffline"] = *m.recordedOffline;
    if (m.queuedForTranscription) j["queuedForTranscription"] = *m.queuedForTranscription;
}

// Optional keys may be missing or null. Keys not read here are ignored, and so are dropped when
// the manifest is next encoded. Fields are assigned one after another, so an exception midway
// leaves m partly filled.
void from_json(const nlohmann::json& j, RecordingManifest& m) {
    using storejson::optional;
    using storejson::readDate;
    using storejson::require;
    m.id = require(j, "id", storejson::readUUID);
    m.identity = jsonRequire<Identity>(j, "identity");
    m.title = jsonRequire<std::string>(j, "title");
    m.createdAt = require(j, "createdAt", readDate);
    m.sampleRate = jsonRequire<std::int64_t>(j, "sampleRate");
    m.revision = jsonRequire<std::int64_t>(j, "revision");
    m.writerEpoch = jsonRequire<std::int64_t>(j, "writerEpoch");
    // The lambda fits readState, which needs a parser as well, to the one-argument reader that
    // require takes.
    m.capture = require(j, "capture", [](const nlohmann::json& v) { return readState(v, &parseCaptureState); });
    m.processing =
        require(j, "processing", [](const nlohmann::json& v) { return readState(v, &parseProcessingState); });
    m.ranges = jsonRequire<std::vector<AudioRange>>(j, "ranges");
    m.gaps = jsonRequire<std::vector<TimelineGap>>(j, "gaps");
    m.totalSamples = jsonOptional<std::int64_t>(j, "totalSamples");
    m.durableRangeIDs = require(j, "durableRangeIDs", storejson::readUUIDSet);
    m.committedRangeIDs = require(j, "committedRangeIDs", storejson::readUUIDSet);
    m.deletedLocally = jsonRequire<bool>(j, "deletedLocally");
    m.lastError = jsonOptional<std::string>(j, "lastError");
    m.serverCompletionConfirmed = jsonOptional<bool>(j, "serverCompletionConfirmed");
    m.localAudioRemoved = jsonRequire<bool>(j, "localAudioRemoved");
    m.serverRecordingID = optional(j, "serverRecordingID", storejson::readUUID);
    m.liveEndsAt = optional(j, "liveEndsAt", readDate);
    m.calendarAttendees = jsonOptional<std::vector<std::string>>(j, "calendarAttendees");
    m.calendarEventTitle = jsonOptional<std::string>(j, "calendarEventTitle");
    m.sharedSourceBytes = jsonOptional<std::int64_t>(j, "sharedSourceBytes");
    m.sharedOpenedAt = optional(j, "sharedOpenedAt", readDate);
    m.importedSourceName = jsonOptional<std::string>(j, "importedSourceName");
    m.importDecodeComplete = jsonOptional<bool>(j, "importDecodeComplete");
    m.liveCapture = jsonOptional<bool>(j, "liveCapture");
    m.liveCheckpoint = jsonOptional<LiveCheckpointMark>(j, "liveCheckpoint");
    m.liveError = jsonOptional<std::string>(j, "liveError");
    m.recordedOffline = jsonOptional<bool>(j, "recordedOffline");
    m.queuedForTranscription = jsonOptional<bool>(j, "queuedForTranscription");
}

// The assignment picks the to_json overload for manifests, which in turn reaches those for ranges,
// gaps and the checkpoint. In the resulting text a slash is escaped, so "a/b" is stored as "a\/b".
std::string encodeManifest(const RecordingManifest& manifest) {
    nlohmann::ordered_json j = manifest;
    return storejson::write(j);
}

RecordingManifest decodeManifest(std::string_view text) { return jsonDecode<RecordingManifest>(parseJson(text)); }

}  // namespace orvan

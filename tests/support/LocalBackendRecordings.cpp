/*
 * Plays the recording service in memory: uploaded audio ranges are laid on a timeline of samples,
 * the unbroken part goes to a LocalTranscriber, and transcript pages, change lists and event
 * streams are answered from what it has heard. A recording starts in create or a seeding method,
 * grows through putRange and, when live, checkpoint, and is closed by seal, journalSeal or stop.
 * recordings_ is keyed by lower-case id and byKey_ by upper-case idempotency key, so the two must
 * change together. Title, phase and speakers sit in a shared header with its own mutex, because
 * event streams go on reading them after the request was answered.
 */
#include "tests/support/LocalBackendRecordings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Encoding.h"
#include "base/Text.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "os/crypto/Crypto.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {

namespace {

using json = nlohmann::json;
using RecordingsReply = LocalBackendRecordings::Reply;
using WallClock = std::chrono::system_clock;

constexpr std::int64_t kSampleRate = LocalTranscriber::kSampleRate;
// Segments on one transcript page. With 230 segments, offsets 0 and 100 answer a next_offset of
// 100 and 200, and offset 200 answers the last 30 without one.
constexpr std::size_t kPageSize = 100;

// Every refusal built here has the body {"detail": {"code": ..., "reason": ...}}; the reason is
// left out when it is empty, so a client must not count on it.
RecordingsReply recordingsRefusal(int status, const std::string& code, const std::string& reason = {}) {
    json detail = {{"code", code}};
    if (!reason.empty()) detail["reason"] = reason;
    return RecordingsReply{status, {{"detail", detail}}, nullptr};
}

// `ahead` moves the time into the future for expiry fields, such as one hour for an account's
// valid_until and four hours for the end of a live session.
std::string recordingsNowText(std::chrono::seconds ahead = std::chrono::seconds(0)) {
    return formatRFC3339(WallClock::now() + ahead, 3);
}

// The lower-case form of a UUID text in either case, or nothing.
std::optional<std::string> uuidText(const std::string& text) {
    // Ids arrive in either case while the maps compare exact text, so an id from a request must
    // pass through here before it is looked up. Text that is no UUID gives nothing, which callers
    // turn into a refusal or a row that does not match.
    auto id = UUID::parse(text);
    if (!id) return std::nullopt;
    return id->lowercase();
}

// Collects the values of a parameter that may be repeated, as "creators" is in list; a name that
// was not sent gives an empty list.
std::vector<std::string> params(const LoopbackRequest& request, const std::string& name) {
    std::vector<std::string> out;
    auto [begin, end] = request.params.equal_range(name);
    for (auto it = begin; it != end; ++it) out.push_back(it->second);
    return out;
}

// One server-sent event.
std::string recordingsFrame(const std::string& kind, const std::string& data) {
    // The blank line ends the event, so `data` must be a single line. JSON dumped without
    // indentation is one, since line breaks inside its strings are escaped.
    return "event: " + kind + "\ndata: " + data + "\n\n";
}

// Segment indexes count from 0 and keys from 1: index 0 gives "seg-1". The key is hashed under the
// recording's UUID into the passage's public id, in both feedPayload and transcriptPage, so a
// change here must keep the two in step.
std::string segmentKey(std::int64_t index) { return "seg-" + std::to_string(index + 1); }

// Words after the first carry a leading space, so a client rebuilds the sentence by joining the
// tokens as they are: "we", " ship", " today".
json words(const std::vector<LocalTranscriber::Word>& draft, const char* textKey = "text") {
    json out = json::array();
    for (std::size_t i = 0; i < draft.size(); ++i) {
        out.push_back({{textKey, (i ? " " : "") + draft[i].text},
                       {"start_seconds", draft[i].startSeconds},
                       {"end_seconds", draft[i].endSeconds}});
    }
    return out;
}

// The route shape of a path: every segment after "recordings", "ranges", "items", "chats", "assistant-runs",
// "translation-batches" and similar collections is "*".
std::string shapeOf(const std::vector<std::string>& parts) {
    // Adding a name here turns whatever segment follows it into "*", even a fixed word, so
    // scripted replies keyed by the old shape would no longer match.
    static const std::set<std::string> collections = {"recordings",
                                                      "ranges",
                                                      "items",
                                                      "chats",
                                                      "assistant-runs",
                                                      "assistant-operations",
                                                      "action-templates",
                                                      "translation-batches",
                                                      "translation-operations"};
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += "/" + (i > 0 && collections.contains(parts[i - 1]) ? std::string("*") : parts[i]);
    return out;
}

}  // namespace

// Seeds a finished recording and two home items, so a fresh backend already has something to list.
// The recording is dated four days back and lasts 2710 seconds, though its four passages end at
// second 21.
LocalBackendRecordings::LocalBackendRecordings() : transcriber_(std::make_shared<LocalTranscriber>()) {
    // The account's recording kept only on the service, the one the account library lists.
    addFinished(kWeeklySyncID, "weekly-product-sync", "Weekly product sync",
                std::chrono::system_clock::now() - std::chrono::hours(24 * 4), 2710,
                {{0, "Welcome everyone to the weekly product sync.", 0, 4},
                 {1, "The new onboarding flow shipped on Tuesday and sign-ups are up.", 4, 10},
                 {2, "Next week we focus on the export and the sharing settings.", 10, 16},
                 {3, "Ada will send the notes to the team by Friday.", 16, 21}});
    homeItems_ = json::array();
    for (int step = 0; step < 2; ++step) {
        // The ids are hashed from fixed names and so are the same on every run. Both items share
        // result_id and differ in step_index, which is why home needs the pair to find one. Step 0
        // is assigned to the person and step 1 is not, which gives the "mine" filter something to
        // drop.
        homeItems_.push_back({{"id", UUID::nameBased(UUID::URL, "home-item-" + std::to_string(step)).lowercase()},
                              {"result_id", "7c3a1f00-2b4d-4e6f-8a9b-0c1d2e3f4a5b"},
                              {"recording_id", "7c3a1f00-2b4d-4e6f-8a9b-0c1d2e3f4a5c"},
                              {"meeting_title", "Weekly sync"},
                              {"meeting_date", "2026-01-05"},
                              {"revision", "r1"},
                              {"step_index", step},
                              {"title", step == 0 ? "Send the notes" : "Book the room"},
                              {"owner_label", "Ada"},
                              {"overdue", false},
                              {"no_due_date", true},
                              {"date_needs_review", false},
                              {"assigned_to_me", step == 0},
                              {"completed", false},
                              {"version", 1},
                              {"owner_speaker_binding", "spk_1"},
                              {"can_edit", true}});
    }
}

// Makes a recording that is already closed, with a transcript but no audio ranges: the segments go
// straight to the transcriber and nothing passes through feedTimeline. The id and key must be new,
// because emplace leaves an existing entry as it is.
void LocalBackendRecordings::addFinished(const std::string& id, const std::string& key, const std::string& title,
                                         std::chrono::system_clock::time_point createdAt, std::int64_t seconds,
                                         std::vector<LocalTranscriber::Segment> segments) {
    Recording recording;
    recording.id = id;
    // The readable key is hashed into a UUID and upper-cased, the form byKey_ holds and
    // recordingFor looks up.
    recording.idempotencyKey = text::asciiUppercased(UUID::nameBased(UUID::URL, key).lowercase());
    recording.createdAt = createdAt;
    recording.sealed = recording.stopped = true;
    recording.totalSamples = seconds * LocalTranscriber::kSampleRate;
    recording.header->phase = "complete";
    recording.header->title = title;
    recording.header->speakers["spk_1"] = "Speaker 1";
    transcriber_->remember(recording.id, std::move(segments));
    // byKey_ is filled first because the next line moves the recording away, and with it the
    // strings read here.
    byKey_.emplace(recording.idempotencyKey, recording.id);
    recordings_.emplace(recording.id, std::move(recording));
}

namespace {

// A passage every 2.88 s, as a meeting's speech comes: 5,000 of them fill four hours.
constexpr double kPassageSeconds = 2.88;

// Each passage is 2.5 seconds of speech and 0.38 seconds of silence: passage 10 runs from 28.8 to
// 31.3. The index doubles as the segment's place in the list, which the change feed relies on for
// its cursor.
std::vector<LocalTranscriber::Segment> passagesOf(int passages) {
    std::vector<LocalTranscriber::Segment> segments;
    // A negative count would turn into a huge unsigned size and make reserve throw; as 0 it gives
    // an empty transcript, since the loop does not run either.
    segments.reserve(static_cast<std::size_t>(std::max(passages, 0)));
    for (int i = 0; i < passages; ++i) {
        segments.push_back(
            {i,
             "Passage " + std::to_string(i) +
                 ": the release went to the beta group last night and nobody has reported a crash so far.",
             i * kPassageSeconds, i * kPassageSeconds + 2.5});
    }
    return segments;
}

}  // namespace

// The id is hashed from the title, so asking again for the same title returns the recording made
// first with its own length, whatever `passages` says the second time.
LocalBackendRecordings::Made LocalBackendRecordings::addTranscribed(const std::string& title, int passages) {
    const std::string id = UUID::nameBased(UUID::URL, "seeded-recording:" + title).lowercase();
    if (auto known = recordings_.find(id); known != recordings_.end())
        return {id, known->second.totalSamples / LocalTranscriber::kSampleRate};
    // Rounded up so that the last passage fits: 10 passages take 28.8 seconds and give 29. Zero
    // passages count as one for the length, giving 3 seconds, while the transcript stays empty.
    const auto seconds = static_cast<std::int64_t>(std::ceil(std::max(passages, 1) * kPassageSeconds));
    addFinished(id, "seeded-recording:" + title, title, std::chrono::system_clock::now() - std::chrono::hours(1),
                seconds, passagesOf(passages));
    return {id, seconds};
}

// Takes in a recording that is said to be delivered in full, described as JSON. A missing field or
// a wrong type throws inside and comes back as nothing, as does a bad UUID or time, or a total
// that is not positive. The body is read to its end before the transcriber or either map is
// touched, so a refused one leaves no trace.
std::optional<LocalBackendRecordings::Made> LocalBackendRecordings::addDelivered(const json& body) {
    try {
        const std::optional<std::string> id = uuidText(body.at("id").get<std::string>());
        const std::optional<std::string> local = uuidText(body.at("idempotency_key").get<std::string>());
        const std::optional<TimePoint> recordedAt = tryParseRFC3339(body.at("recorded_at").get<std::string>());
        const auto total = body.at("total_samples").get<std::int64_t>();
        if (!id || !local || !recordedAt || total <= 0) return std::nullopt;
        const std::string key = text::asciiUppercased(*local);
        // Both the id and the idempotency key must be unknown; a clash on one alone would leave
        // byKey_ and recordings_ pointing at different recordings.
        if (recordings_.contains(*id) || byKey_.contains(key)) return std::nullopt;
        // Without a count, the length is filled with passages at the usual pace and the fraction
        // is dropped: 100 seconds divided by 2.88 is 34.7, so 34 passages.
        const auto passages = body.value(
            "passages", static_cast<std::int64_t>(static_cast<double>(total) / kSampleRate / kPassageSeconds));
        // The upper bound also keeps the later narrowing to int exact.
        if (passages < 0 || passages > 1'000'000) return std::nullopt;
        Recording recording;
        recording.id = *id;
        recording.idempotencyKey = key;
        recording.createdAt = *recordedAt;
        recording.live = body.value("live", false);
        for (const json& r : body.at("ranges")) {
            const std::optional<std::string> rangeID = uuidText(r.at("id").get<std::string>());
            if (!rangeID) return std::nullopt;
            // These ranges carry positions and digests but no bytes, and count as committed.
            // Coverage can therefore list them and a repeated upload can be compared with them,
            // although there is no audio to replay.
            recording.ranges[*rangeID] = Range{*rangeID, r.at("start").get<std::int64_t>(),
                                               r.at("end").get<std::int64_t>(), r.at("sha256").get<std::string>(),
                                               {}, true};
        }
        recording.sealed = recording.stopped = true;
        // Setting fed to the total marks the timeline as heard to its end. Left at the start,
        // feedTimeline would step over these ranges without a single sample to pass on.
        recording.totalSamples = recording.fed = recording.ackTotal = total;
        recording.header->phase = "complete";
        recording.header->title = body.at("title").get<std::string>();
        recording.header->speakers["spk_1"] = "Speaker 1";
        transcriber_->remember(recording.id, passagesOf(static_cast<int>(passages)));
        byKey_.emplace(key, recording.id);
        recordings_.emplace(recording.id, std::move(recording));
        return Made{*id, total / kSampleRate};
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The transcriber being complete is not enough: the recording must also have been closed by a seal
// or a stop. The stored phase is not moved to "complete" when transcription ends, so replies work
// that out from this test.
bool LocalBackendRecordings::transcribed(const LocalTranscriber::Heard& heard, const Recording& recording) {
    return heard.complete && (recording.sealed || recording.stopped);
}

// Acts as a second device would. The higher version makes a PATCH that still carries the listed
// expected_version fail with 409 version_conflict. An index past the end throws.
void LocalBackendRecordings::completeHomeItemElsewhere(std::size_t index) {
    json& item = homeItems_.at(index);
    item["completed"] = true;
    item["version"] = item["version"].get<std::int64_t>() + 1;
}

bool LocalBackendRecordings::serves(const std::vector<std::string>& parts) {
    // handle reads parts[2] without a check of its own, so paths must pass this test first.
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    return parts[2] == "recordings" || parts[2] == "recording-people" || parts[2] == "home" ||
           LocalBackendControllerRoutes::serves(parts);
}

// Each call mints a new native authorization, good for an hour, and leaves earlier ones valid
// until their own time is up. Uploads, live checkpoints and seals are refused without one, so a
// client has to fetch its account again once its token has run out.
json LocalBackendRecordings::accountKeys() {
    const std::string token = "nat_" + base64URLEncode(crypto::randomBytes(24));
    // Measured on the steady clock, so setting the computer's time neither ends nor prolongs a
    // token; the valid_until text sent along is wall-clock time.
    nativeAuthorizations_[token] = std::chrono::steady_clock::now() + std::chrono::hours(1);
    return {
        {"user_id", kUserID},
        {"identity", "tallwick"},
        {"workspace_id", kWorkspaceID},
        {"workspace_name", "Ada's workspace"},
        {"workspace_kind", "personal"},
        {"role", "owner"},
        {"ios_access", true},
        {"features",
         {{"live_transcription", true}, {"assistant", true}, {"chat", true}, {"actions", true}, {"translation", true}}},
        {"content_admin", true},
        {"read_only", false},
        {"metered", false},
        {"valid_until", recordingsNowText(std::chrono::hours(1))},
        {"native_authorization", token}};
}

// Keeps just the keys a script listed in account_keys. With no such script the reply passes
// unchanged, as does a reply that is not an object; an empty list leaves an empty object.
json LocalBackendRecordings::accountReply(json reply) const {
    if (!accountKeyNames_ || !reply.is_object()) return reply;
    json kept = json::object();
    for (const auto& [key, value] : reply.items())
        if (accountKeyNames_->contains(key)) kept[key] = value;
    return kept;
}

json LocalBackendRecordings::capabilityKeys() {
    return {{"available", true},
            {"protocol_version", 2},
            {"range_upload", true},
            {"transcription", true},
            {"live_transcription", true},
            {"auth", {{"identity", "tallwick"}, {"device_password", false}, {"tallwick", true}}}};
}

void LocalBackendRecordings::expireNativeAuthorizations() {
    const auto now = std::chrono::steady_clock::now();
    // nativeAuthorized asks for a time strictly before the expiry, so setting it to now refuses
    // every token from this moment. Tokens minted afterwards work.
    for (auto& [token, until] : nativeAuthorizations_) until = now;
}

// The next `times` accepted checkpoints answer with `status` instead of "accepted". Their ranges,
// gaps and totals are recorded as usual; the word in the reply is all that changes.
void LocalBackendRecordings::holdCheckpoints(std::string status, int times) {
    heldStatus_ = std::move(status);
    heldTimes_ = times;
}

// Keys that are absent leave their setting as it was, so scripts can be applied one after another.
// A value of the wrong kind throws invalid_argument. Keys are taken in the order below, which
// means the settings ahead of a bad one are already in force when it throws.
void LocalBackendRecordings::useScript(const json& script) {
    if (script.contains("grammar")) {
        if (!script["grammar"].is_string()) throw std::invalid_argument("the grammar is a JSGF text");
        transcriber_->setGrammar(script["grammar"].get<std::string>());
    }
    if (script.contains("public_links")) {
        if (!script["public_links"].is_boolean()) throw std::invalid_argument("public_links is a flag");
        controllerRoutes_.allowPublicLinks(script["public_links"]);
    }
    if (script.contains("upload_limit")) {
        if (!script["upload_limit"].is_number_integer()) throw std::invalid_argument("upload_limit is an integer");
        controllerRoutes_.setUploadLimit(script["upload_limit"]);
    }
    if (script.contains("translation_faults")) {
        const json& faults = script["translation_faults"];
        // Reading the value as json, with 0 as the default, lets the type be tested without a
        // conversion that could throw, and lets an object without the key count as zero drops.
        if (!faults.is_object() || !faults.value("drop_accepted_replies", json(0)).is_number_integer())
            throw std::invalid_argument("translation_faults is {\"drop_accepted_replies\": n}");
        controllerRoutes_.dropAcceptedReplies(faults.value("drop_accepted_replies", 0));
    }
    if (script.contains("sharing")) controllerRoutes_.useSharing(script["sharing"]);
    if (script.contains("lose_recording")) {
        const json& lose = script["lose_recording"];
        // At least 1, because 0 is how loseAfterRanges_ says that no loss is planned.
        if (!lose.is_object() || !lose.contains("after_ranges") || !lose["after_ranges"].is_number_integer() ||
            lose["after_ranges"].get<std::int64_t>() < 1)
            throw std::invalid_argument("lose_recording is {\"after_ranges\": n}, n at least 1");
        loseAfterRanges_ = lose["after_ranges"].get<std::size_t>();
    }
    if (script.contains("account_keys")) {
        const json& keys = script["account_keys"];
        if (!keys.is_array()) throw std::invalid_argument("account_keys is a list of keys");
        // The names gather in a local set first, so a bad entry in the list leaves the filter in
        // force untouched.
        std::set<std::string> names;
        for (const json& key : keys) {
            if (!key.is_string()) throw std::invalid_argument("account_keys is a list of keys");
            names.insert(key.get<std::string>());
        }
        accountKeyNames_ = std::move(names);
    }
    if (script.contains("service_replies")) {
        if (!script["service_replies"].is_object()) throw std::invalid_argument("service_replies is an object");
        serviceReplies_ = script["service_replies"];
    }
}

std::optional<RecordingsReply> LocalBackendRecordings::scripted(const LoopbackRequest& request,
                                                      const std::vector<std::string>& parts) const {
    auto it = serviceReplies_.find(request.method + " " + request.path);
    if (it == serviceReplies_.end()) it = serviceReplies_.find(request.method + " " + shapeOf(parts));
    if (it == serviceReplies_.end()) return std::nullopt;
    const json& entry = *it;
    if (entry.contains("events")) {
        // Copied out of the script, and again into the lambda, because the stream runs after this
        // method has returned and a later useScript may have replaced the entry by then.
        const json events = entry["events"];
        RecordingsReply out{entry.value("status", 200), nullptr, nullptr};
        out.stream = [events](StreamSink& sink) {
            for (const auto& event : events) {
                const auto pause = std::chrono::milliseconds(event.value("pause_ms", 0));
                if (pause.count() > 0 && !sink.pause(pause)) return;
                const json& data = event.contains("data") ? event["data"] : json::object();
                // A string is sent exactly as written, which lets a script send data that is not
                // JSON; other values are dumped. An event without data sends an empty object. A
                // pause or write that reports failure ends the stream, leaving the remaining
                // events unsent.
                if (!sink.write(recordingsFrame(event.value("event", "snapshot"),
                                      data.is_string() ? data.get<std::string>() : data.dump())))
                    return;
            }
        };
        return out;
    }
    return RecordingsReply{entry.value("status", 200), entry.contains("body") ? entry["body"] : json(nullptr), nullptr};
}

// Upper-cases the key to match how byKey_ stores it, so the caller may pass either case.
std::optional<std::string> LocalBackendRecordings::recordingFor(const std::string& idempotencyKey) const {
    auto it = byKey_.find(text::asciiUppercased(idempotencyKey));
    if (it == byKey_.end()) return std::nullopt;
    return it->second;
}

// Builds a snapshot for tests, keyed by recording id. Ranges come in the order of their ids rather
// than their samples, and of each diagnostics report just the reason is shown.
json LocalBackendRecordings::record() const {
    json out = json::object();
    for (const auto& [id, recording] : recordings_) {
        json ranges = json::array();
        for (const auto& [rangeID, range] : recording.ranges)
            ranges.push_back({{"id", rangeID}, {"start_sample", range.start}, {"end_sample", range.end}});
        json reasons = json::array();
        for (const json& report : recording.reports) reasons.push_back(report.value("reason", ""));
        json gaps = json::array();
        for (const Gap& gap : recording.gaps)
            gaps.push_back({{"kind", gap.kind}, {"start_sample", gap.start}, {"end_sample", gap.end}});
        // What the recognizer made of the timeline so far: a test that waits for passages says why none came.
        const LocalTranscriber::Heard heard = transcriber_->heard(id);
        json draft = json::array();
        for (const auto& word : heard.draft) draft.push_back(word.text);
        json heardRecord = {{"samples_heard", heard.samplesHeard},
                            {"segments", heard.segments.size()},
                            {"draft", std::move(draft)},
                            {"failure", heard.failure ? json(*heard.failure) : json(nullptr)}};
        // Title and phase are what need this lock; it lasts until the end of this round of the
        // loop, so one header is held at a time.
        std::lock_guard lock(recording.header->mutex);
        out[id] = {{"title", recording.header->title},
                   {"phase", recording.header->phase},
                   {"live", recording.live},
                   {"ranges", ranges},
                   {"repeated_puts", recording.repeatedPuts},
                   {"checkpoints", recording.checkpoints},
                   {"acknowledged_total", recording.ackTotal},
                   {"sealed", recording.sealed},
                   {"seals", recording.seals},
                   {"stopped", recording.stopped},
                   {"retries", recording.retries},
                   {"diagnostics", reasons},
                   {"gaps", std::move(gaps)},
                   {"fed", recording.fed},
                   {"heard", std::move(heardRecord)}};
    }
    return {{"recordings", out}, {"controller", controllerRoutes_.record()}};
}

// The pointer leads into the map and stays good while other recordings come and go, but not past
// forgetRecording for this one. A malformed id is treated like an unknown one.
LocalBackendRecordings::Recording* LocalBackendRecordings::find(const std::string& id) {
    auto lower = uuidText(id);
    if (!lower) return nullptr;
    auto it = recordings_.find(*lower);
    return it == recordings_.end() ? nullptr : &it->second;
}

// A missing header, an unknown token and an expired one all come out as false, so the caller
// answers the same refusal for each.
bool LocalBackendRecordings::nativeAuthorized(const LoopbackRequest& request) const {
    auto token = request.header("X-Native-Authorization");
    if (!token) return false;
    auto it = nativeAuthorizations_.find(*token);
    return it != nativeAuthorizations_.end() && std::chrono::steady_clock::now() < it->second;
}

// The order decides who answers: home and the controller's own paths are tried before the
// recordings collection, and a path with an id comes last. Callers must have asked serves first.
RecordingsReply LocalBackendRecordings::handle(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    const std::string& m = request.method;
    if (parts[2] == "home") return home(request, parts);
    if (LocalBackendControllerRoutes::serves(parts)) {
        // The controller routes keep no recordings of their own; they get facts gathered anew for
        // each request, so they see the current phase and passages.
        std::vector<LocalBackendControllerRoutes::Facts> all;
        for (const auto& [id, recording] : recordings_) all.push_back(factsOf(recording));
        auto answer = controllerRoutes_.handle(request, parts, all);
        return RecordingsReply{answer.status, answer.body, std::move(answer.stream)};
    }
    if (parts[2] == "recording-people") {
        if (m != "GET" || parts.size() != 3) return recordingsRefusal(404, "not_found");
        return RecordingsReply{
            200,
            json::array({{{"id", kCreatorID}, {"name", "Ada Lovelace"}}, {{"id", nullptr}, {"name", "Unassigned"}}}),
            nullptr};
    }
    if (parts.size() == 3) {
        if (m == "POST") return create(parseBody(request));
        if (m == "GET") return list(request);
        return recordingsRefusal(404, "not_found");
    }
    Recording* recording = find(parts[3]);
    if (!recording) return recordingsRefusal(404, "recording_not_found");
    // The path after the id is handed on: "api/v1/recordings/<id>/ranges/<range>" leaves
    // {"ranges", "<range>"}, and the recording itself leaves an empty list.
    return recordingRoute(request, *recording, {parts.begin() + 4, parts.end()});
}

// Repeating a request is harmless: a key already known answers 201 with the first recording, and
// the title, mode and time sent the second time are ignored. That lets a client that lost the
// answer simply ask again.
RecordingsReply LocalBackendRecordings::create(const json& body) {
    if (!body.is_object() || !body.contains("idempotency_key") || !body["idempotency_key"].is_string() ||
        !uuidText(body["idempotency_key"]) || !body.contains("title") || !body["title"].is_string())
        return recordingsRefusal(422, "invalid_request");
    const bool live = body.value("mode", std::string()) == "live";
    // An upload must say when it was recorded, because its creation time comes from there. A live
    // recording takes the present time instead and needs no such field.
    if (!live && (!body.contains("recorded_at") || !body["recorded_at"].is_string() ||
                  !tryParseRFC3339(body["recorded_at"].get<std::string>())))
        return recordingsRefusal(422, "invalid_request", "recorded_at");
    const std::string key = text::asciiUppercased(body["idempotency_key"].get<std::string>());
    auto known = byKey_.find(key);
    if (known == byKey_.end()) {
        Recording recording;
        recording.id = UUID::random().lowercase();
        recording.idempotencyKey = key;
        recording.live = live;
        recording.createdAt = live ? WallClock::now() : parseRFC3339(body["recorded_at"].get<std::string>());
        recording.header->phase = live ? "live" : "uploading";
        recording.header->title = body["title"];
        recording.header->speakers["spk_1"] = "Speaker 1";
        known = byKey_.emplace(key, recording.id).first;
        recordings_.emplace(recording.id, std::move(recording));
    }
    // From here on a new and a known recording are treated alike, so the reply describes what is
    // stored rather than what was asked; live_preflight_required follows the stored mode too.
    const Recording& recording = recordings_.at(known->second);
    json out = {{"recording_id", recording.id}, {"writer_epoch", recording.writerEpoch}};
    {
        std::lock_guard lock(recording.header->mutex);
        out["phase"] = recording.header->phase;
    }
    if (recording.live) out["live_preflight_required"] = true;
    return RecordingsReply{201, out, nullptr};
}

// Rows go from newest to oldest. `before` names the last row the client has, and the page starts
// after it: with C, B, A in order, before=C gives B and A. The title, creator and limit tests
// apply after that point.
RecordingsReply LocalBackendRecordings::list(const LoopbackRequest& request) const {
    const auto limit = readInteger(param(request, "limit")).value_or(50);
    if (limit < 1) return recordingsRefusal(422, "invalid_request", "limit");
    std::vector<const Recording*> rows;
    for (const auto& [id, recording] : recordings_) rows.push_back(&recording);
    std::sort(rows.begin(), rows.end(), [](const Recording* a, const Recording* b) {
        // Recordings made at the same instant are ordered by id, which makes the order total;
        // without that, a page boundary between them could repeat or skip one.
        return a->createdAt != b->createdAt ? a->createdAt > b->createdAt : a->id > b->id;
    });
    const auto before = param(request, "before");
    const std::string query = text::asciiLowercased(param(request, "q").value_or(""));
    const std::vector<std::string> creators = params(request, "creators");
    const bool unassigned = param(request, "include_unassigned") == "true";
    // When `before` names a recording that is no longer there, this never turns true and the page
    // is empty.
    bool started = !before;
    json out = json::array();
    for (const Recording* recording : rows) {
        if (!started) {
            // The matching row itself is skipped by the continue below, so the cursor's row is not
            // sent twice.
            started = uuidText(*before) == recording->id;
            continue;
        }
        const bool done = transcribed(transcriber_->heard(recording->id), *recording);
        std::lock_guard lock(recording->header->mutex);
        if (!query.empty() && text::asciiLowercased(recording->header->title).find(query) == std::string::npos)
            continue;
        // Every recording here is the local person's; none is unassigned.
        if ((!creators.empty() || unassigned) &&
            std::find(creators.begin(), creators.end(), kCreatorID) == creators.end())
            continue;
        out.push_back({{"id", recording->id},
                       {"title", recording->header->title},
                       {"phase", done ? "complete" : recording->header->phase},
                       {"creator_id", kCreatorID},
                       {"created_at", formatRFC3339(recording->createdAt, 3)}});
        // Counted after filtering, so a page holds up to `limit` matching rows however many were
        // passed over.
        if (static_cast<std::int64_t>(out.size()) == limit) break;
    }
    return RecordingsReply{200, out, nullptr};
}

// Matches the path after the id together with the method. What is not matched here goes to the
// controller routes and then to 404, so a new route has to stand above that hand-over.
RecordingsReply LocalBackendRecordings::recordingRoute(const LoopbackRequest& request, Recording& recording,
                                             const std::vector<std::string>& rest) {
    const std::string& m = request.method;
    const std::string what = rest.empty() ? "" : rest[0];
    const std::string sub = rest.size() > 1 ? rest[1] : "";
    const json body = parseBody(request);
    if (rest.empty() && m == "GET") {
        RecordingsReply page = transcriptPage(request, recording);
        // The delivery facts go to a reader that asked for the tail; a plain page does without
        // them.
        if (param(request, "tail") == "1" && page.status == 200)
            page.body["delivery"] = LocalBackendControllerRoutes::delivery(factsOf(recording));
        return page;
    }
    if (rest.empty() && m == "DELETE") {
        // `recording` is destroyed by this call, so nothing after it may touch it.
        forgetRecording(recording.id);
        return RecordingsReply{200, {{"deleted", true}}, nullptr};
    }
    // Checks that the recording is live and the writer current, and stores nothing: preparing
    // twice gives the same answer with a later end.
    if (rest.size() == 2 && what == "live" && sub == "prepare" && m == "POST") {
        if (!recording.live) return recordingsRefusal(409, "live_session_fenced");
        if (!isInteger(body, "writer_epoch")) return recordingsRefusal(422, "invalid_request");
        if (body["writer_epoch"] != recording.writerEpoch) return recordingsRefusal(409, "stale_writer");
        return RecordingsReply{200, {{"status", "ready"}, {"ends_at", recordingsNowText(std::chrono::hours(4))}}, nullptr};
    }
    if (rest.size() == 2 && what == "live" && sub == "checkpoint" && m == "POST") {
        if (!nativeAuthorized(request)) return recordingsRefusal(403, "native_authorization_expired");
        return checkpoint(body, recording);
    }
    if (rest.size() == 1 && what == "coverage" && m == "GET") {
        const auto from = param(request, "from_sample");
        // An absent from_sample means the start of the recording, while one that is present but
        // unreadable is refused, not taken as 0.
        const auto fromSample = from ? readInteger(from) : std::optional<std::int64_t>(0);
        if (!fromSample || *fromSample < 0) return recordingsRefusal(422, "invalid_request", "from_sample");
        return RecordingsReply{200, summaryOf(recording, *fromSample), nullptr};
    }
    if (rest.size() == 1 && what == "diagnostics" && m == "POST") return diagnostics(body, recording);
    if (rest.size() == 2 && what == "ranges" && m == "PUT") {
        if (!nativeAuthorized(request)) return recordingsRefusal(403, "native_authorization_expired");
        return putRange(request, recording, sub);
    }
    if (rest.size() == 1 && what == "seal" && m == "POST") {
        if (!nativeAuthorized(request)) return recordingsRefusal(403, "native_authorization_expired");
        // Counts each authorized attempt, including those refused below and repeats of a seal
        // already taken, so a test can tell how often a client tried.
        ++recording.seals;
        if (body.is_object() && body.value("mode", std::string()) == "journal") return journalSeal(body, recording);
        return seal(body, recording);
    }
    if (rest.size() == 1 && what == "stop" && m == "POST") {
        if (!recording.live) return recordingsRefusal(409, "live_session_fenced");
        // A second stop gets the same answer without finishing the timeline again.
        if (!recording.stopped) {
            recording.stopped = true;
            // The final feed pads with silence up to the total of the last checkpoint and tells
            // the transcriber that no more audio will come.
            feedTimeline(recording, true);
            std::lock_guard lock(recording.header->mutex);
            recording.header->phase = "transcribing";
        }
        return RecordingsReply{200, {{"phase", "transcribing"}, {"revision", recording.ackRevision}}, nullptr};
    }
    if (rest.size() == 1 && what == "changes" && m == "GET") return changes(request, recording);
    if (rest.size() == 1 && what == "events" && m == "GET") return events(request, recording);
    if (rest.size() == 1 && what == "speakers" && m == "PUT") {
        if (!body.is_object() || !body.contains("binding") || !body["binding"].is_string() || !body.contains("name") ||
            !body["name"].is_string())
            return recordingsRefusal(422, "invalid_request");
        std::lock_guard lock(recording.header->mutex);
        // The binding stays as it is and its label changes. A label other than "Speaker 1" is what
        // the transcript and the feed report as named.
        auto it = recording.header->speakers.find(body["binding"]);
        if (it == recording.header->speakers.end()) return recordingsRefusal(404, "speaker_not_found");
        it->second = body["name"].get<std::string>();
        return RecordingsReply{200, {{"name", it->second}}, nullptr};
    }
    if (rest.size() == 1 && what == "deletion-impact" && m == "GET")
        return RecordingsReply{200,
                     {{"output_count", 0},
                      {"chat_count", 0},
                      {"duration_seconds", static_cast<double>(recording.totalSamples) / kSampleRate}},
                     nullptr};
    if (rest.size() == 1 && what == "retry" && m == "POST") {
        if (!body.is_object() || !body.contains("operation_id") || !body["operation_id"].is_string() ||
            !uuidText(body["operation_id"]))
            return recordingsRefusal(422, "invalid_request");
        // The request is counted and answered as queued, with the phase unchanged; no
        // transcription is started again.
        ++recording.retries;
        std::lock_guard lock(recording.header->mutex);
        return RecordingsReply{200, {{"queued", true}, {"phase", recording.header->phase}}, nullptr};
    }
    if (rest.size() == 1 && what == "title" && m == "PUT") {
        if (!body.is_object() || !body.contains("title") || !body["title"].is_string() ||
            !body.contains("expected_title") || !body["expected_title"].is_string())
            return recordingsRefusal(422, "invalid_request");
        std::lock_guard lock(recording.header->mutex);
        // The client sends the title it last saw. If another change came first, nothing is written
        // and it gets 409, so one rename cannot silently overwrite another.
        if (body["expected_title"] != recording.header->title) return recordingsRefusal(409, "library_changed");
        recording.header->title = body["title"].get<std::string>();
        return RecordingsReply{200, {{"title", recording.header->title}}, nullptr};
    }
    if (auto answer = controllerRoutes_.recordingRoute(request, factsOf(recording), rest))
        return RecordingsReply{answer->status, answer->body, nullptr};
    return recordingsRefusal(404, "not_found");
}

// Sums up a recording for the controller routes. Stored samples are the lengths of the uploaded
// ranges, so gaps do not count. The phase is the stored one, which can still say "transcribing"
// when transcriptComplete is already true.
LocalBackendControllerRoutes::Facts LocalBackendRecordings::factsOf(const Recording& recording) const {
    LocalBackendControllerRoutes::Facts facts;
    facts.id = recording.id;
    facts.live = recording.live;
    facts.finished = recording.sealed || recording.stopped;
    for (const auto& [id, range] : recording.ranges) facts.storedSamples += range.end - range.start;
    const LocalTranscriber::Heard heard = transcriber_->heard(recording.id);
    facts.passages = static_cast<std::int64_t>(heard.segments.size());
    facts.transcriptComplete = heard.complete && facts.finished;
    std::lock_guard lock(recording.header->mutex);
    facts.title = recording.header->title;
    facts.phase = recording.header->phase;
    return facts;
}

// Stores one range of audio, from start up to but not including end. Its place, writer, size and
// digest are checked before anything is kept, so a refused upload changes nothing. The same range
// may be sent again after a lost answer.
RecordingsReply LocalBackendRecordings::putRange(const LoopbackRequest& request, Recording& recording,
                                       const std::string& rangeText) {
    const auto rangeID = uuidText(rangeText);
    const auto epoch = readInteger(request.header("X-Writer-Epoch"));
    const auto start = readInteger(request.header("X-Start-Sample"));
    const auto end = readInteger(request.header("X-End-Sample"));
    const auto sha = request.header("X-SHA256");
    if (!rangeID || !start || !end || *start < 0 || *end <= *start) return recordingsRefusal(422, "invalid_range");
    if (!epoch || *epoch != recording.writerEpoch) return recordingsRefusal(409, "stale_writer");
    // Two bytes per sample: samples 16000 to 24000 need exactly 16000 bytes. The earlier test that
    // end lies above start keeps this difference from being negative.
    if (request.body.size() != static_cast<std::size_t>(*end - *start) * 2) return recordingsRefusal(422, "invalid_range");
    const std::string digest = hexEncode(crypto::sha256(std::string_view(request.body)));
    if (!sha || *sha != digest) return recordingsRefusal(422, "invalid_audio");
    auto known = recording.ranges.find(*rangeID);
    if (known != recording.ranges.end()) {
        // An id stands for one piece of audio. Repeating it with the same place and digest is
        // counted and accepted; anything else under that id is a conflict, and the stored bytes
        // stay.
        if (known->second.sha256 != digest || known->second.start != *start || known->second.end != *end)
            return recordingsRefusal(409, "range_conflict");
        ++recording.repeatedPuts;
    } else {
        // Durable but not yet committed: a checkpoint or a seal commits it later. The timeline is
        // fed at once, so passages can appear before either arrives.
        recording.ranges.emplace(*rangeID, Range{*rangeID, *start, *end, digest, request.body, false});
        feedTimeline(recording, false);
    }
    const Range& range = recording.ranges.at(*rangeID);
    // The reply copies its values out before the recording can be dropped below.
    RecordingsReply reply{200, {{"range_id", range.id}, {"durable", true}, {"committed", range.committed}}, nullptr};
    // A script can make the service lose an upload once it holds that many ranges; live recordings
    // are spared. The counter is cleared first so it happens once. The client still reads this
    // range as durable and meets 404 on its next request for the recording.
    if (loseAfterRanges_ > 0 && !recording.live && recording.ranges.size() >= loseAfterRanges_) {
        loseAfterRanges_ = 0;
        forgetRecording(std::string(recording.id));  // `recording` and `range` are gone from here on
    }
    return reply;
}

std::optional<LocalBackendRecordings::Held> LocalBackendRecordings::held(const std::string& id) {
    const Recording* recording = find(id);
    if (recording == nullptr) return std::nullopt;
    std::lock_guard lock(recording->header->mutex);
    return Held{recording->id, recording->header->title, recording->totalSamples / 16000};
}

// Takes the recording out of the transcriber and both maps; an unknown id does nothing. Its
// idempotency key is free again, so create with that key makes a new recording.
void LocalBackendRecordings::forgetRecording(const std::string& id) {
    auto it = recordings_.find(id);
    if (it == recordings_.end()) return;
    {
        std::lock_guard lock(it->second.header->mutex);
        // Open event streams share the header and outlive the recording. This flag is how they
        // learn of its end: they send a "gone" event and stop.
        it->second.header->gone = true;
    }
    transcriber_->forget(id);
    byKey_.erase(it->second.idempotencyKey);
    recordings_.erase(it);
}

// Acknowledges how far a live recording has come. Each checkpoint continues where the last one
// ended, names the ranges that carry it and the gaps without audio, and its total becomes the
// recording's length.
RecordingsReply LocalBackendRecordings::checkpoint(const json& body, Recording& recording) {
    if (!body.is_object() || !isInteger(body, "writer_epoch") || !isInteger(body, "revision") ||
        !isInteger(body, "from_sample") || !isInteger(body, "total_samples") || !body.contains("ranges") ||
        !body["ranges"].is_array() || !body.contains("gaps") || !body["gaps"].is_array())
        return recordingsRefusal(422, "invalid_request");
    if (!recording.live || recording.stopped) return recordingsRefusal(409, "live_session_fenced");
    if (body["writer_epoch"] != recording.writerEpoch) return recordingsRefusal(409, "stale_writer");
    // With revision 3 acknowledged at 32000 samples, the next must start at 32000, have a revision
    // above 3 and a total of at least 32000. An equal total is allowed, so a pause can be reported
    // without new audio.
    if (body["from_sample"] != recording.ackTotal || body["revision"].get<std::int64_t>() <= recording.ackRevision ||
        body["total_samples"].get<std::int64_t>() < recording.ackTotal)
        return recordingsRefusal(409, "stale_checkpoint");
    // All listed ranges must have been uploaded before any is marked committed, hence a loop of
    // its own ahead of the one that commits.
    for (const auto& part : body["ranges"]) {
        const auto id =
            part.is_object() && part.contains("id") && part["id"].is_string() ? uuidText(part["id"]) : std::nullopt;
        if (!id || !recording.ranges.contains(*id)) return recordingsRefusal(409, "durable_audio_required");
    }
    for (const auto& gap : body["gaps"]) {
        if (!gap.is_object() || !isInteger(gap, "start_sample") || !isInteger(gap, "end_sample"))
            return recordingsRefusal(422, "invalid_request");
        recording.gaps.push_back({gap["start_sample"], gap["end_sample"], gap.value("kind", std::string("lost"))});
    }
    for (const auto& part : body["ranges"]) recording.ranges.at(*uuidText(part["id"])).committed = true;
    if ((body.contains("paused") && !body["paused"].is_boolean()) ||
        (body.contains("offline") && !body["offline"].is_boolean()))
        return recordingsRefusal(422, "invalid_request");
    recording.ackRevision = body["revision"];
    recording.ackTotal = body["total_samples"];
    // A checkpoint that does not mention paused clears it, while one that does not mention offline
    // leaves the earlier value standing.
    recording.ackPaused = body.value("paused", false);
    if (body.contains("offline")) recording.ackOffline = body["offline"].get<bool>();
    recording.totalSamples = recording.ackTotal;
    ++recording.checkpoints;
    recording.checkpointStatus = "accepted";
    // Replaces the word for as many checkpoints as holdCheckpoints asked for. It is kept on the
    // recording because the coverage summary repeats the latest status.
    if (heldTimes_ > 0 && heldStatus_) {
        --heldTimes_;
        recording.checkpointStatus = heldStatus_;
    }
    // Runs after the gaps are added, since a gap may be what kept later ranges from being reached.
    // It is not final: audio still missing holds the timeline where it is.
    feedTimeline(recording, false);
    return RecordingsReply{200,
                 {{"revision", recording.ackRevision},
                  {"total_samples", recording.ackTotal},
                  {"status", *recording.checkpointStatus},
                  {"sealed", false}},
                 nullptr};
}

// Closes a recording by a full list of its ranges and gaps. The listed audio must be here with
// matching digests, otherwise the client gets 409 and can upload what is missing before it seals
// again.
RecordingsReply LocalBackendRecordings::seal(const json& body, Recording& recording) {
    if (!body.is_object() || !body.contains("recording_id") || !body["recording_id"].is_string() ||
        !isInteger(body, "writer_epoch") || !isInteger(body, "revision") || !isInteger(body, "sample_rate") ||
        !isInteger(body, "total_samples") || !body.contains("ranges") || !body["ranges"].is_array() ||
        !body.contains("gaps") || !body["gaps"].is_array())
        return recordingsRefusal(422, "invalid_request");
    if (uuidText(body["recording_id"]) != recording.id) return recordingsRefusal(422, "invalid_request", "recording_id");
    if (body["writer_epoch"] != recording.writerEpoch) return recordingsRefusal(409, "stale_writer");
    if (body["sample_rate"] != kSampleRate) return recordingsRefusal(422, "invalid_request", "sample_rate");
    // A repeated seal is answered before its ranges are looked at, so the gaps are not added twice
    // and the transcriber is not finished twice. The revision is echoed from the request.
    if (recording.sealed) return RecordingsReply{200, {{"phase", "transcribing"}, {"revision", body["revision"]}}, nullptr};
    // Every range the seal lists must be here, as it was uploaded.
    for (const auto& part : body["ranges"]) {
        const auto id =
            part.is_object() && part.contains("id") && part["id"].is_string() ? uuidText(part["id"]) : std::nullopt;
        auto it = id ? recording.ranges.find(*id) : recording.ranges.end();
        // An entry that is no object has no id and ends at the first test, so its digest is never
        // read.
        if (it == recording.ranges.end() || part.value("sha256", std::string()) != it->second.sha256)
            return recordingsRefusal(409, "durable_audio_required");
    }
    for (const auto& gap : body["gaps"]) {
        if (!gap.is_object() || !isInteger(gap, "start_sample") || !isInteger(gap, "end_sample"))
            return recordingsRefusal(422, "invalid_request");
        recording.gaps.push_back({gap["start_sample"], gap["end_sample"], gap.value("kind", std::string("lost"))});
    }
    sealTimeline(recording, body["total_samples"]);
    return RecordingsReply{200, {{"phase", "transcribing"}, {"revision", body["revision"]}}, nullptr};
}

// The shared end of both kinds of seal. The total must be set before the final feed, which pads up
// to it. All stored ranges become committed, including any the seal did not list.
void LocalBackendRecordings::sealTimeline(Recording& recording, std::int64_t totalSamples) {
    for (auto& [id, range] : recording.ranges) range.committed = true;
    recording.sealed = true;
    recording.totalSamples = totalSamples;
    feedTimeline(recording, true);
    std::lock_guard lock(recording.header->mutex);
    recording.header->phase = "transcribing";
}

// Seals a live recording by its total alone, leaning on the checkpoints for ranges and gaps. A
// repeat gets the same answer as the first.
RecordingsReply LocalBackendRecordings::journalSeal(const json& body, Recording& recording) {
    if (!isInteger(body, "writer_epoch") || !isInteger(body, "total_samples")) return recordingsRefusal(422, "invalid_seal");
    if (!recording.live) return recordingsRefusal(409, "live_session_fenced");
    if (body["writer_epoch"] != recording.writerEpoch) return recordingsRefusal(409, "stale_writer");
    if (recording.sealed)
        return RecordingsReply{200, {{"phase", "transcribing"}, {"revision", recording.ackRevision}, {"sealed", true}}, nullptr};
    // The seal names no ranges: the checkpoints must have carried the whole timeline already.
    if (body["total_samples"].get<std::int64_t>() != recording.ackTotal) return recordingsRefusal(409, "live_checkpoint_pending");
    sealTimeline(recording, recording.ackTotal);
    return RecordingsReply{200, {{"phase", "transcribing"}, {"revision", recording.ackRevision}, {"sealed", true}}, nullptr};
}

RecordingsReply LocalBackendRecordings::diagnostics(const json& body, Recording& recording) {
    if (!body.is_object() || !body.contains("reason") || !body["reason"].is_string() || !body.contains("client") ||
        !body["client"].is_string())
        return recordingsRefusal(422, "invalid_request");
    // The whole report is kept, though record shows its reason alone.
    recording.reports.push_back(body);
    return RecordingsReply{202, {{"accepted", true}}, nullptr};
}

// Moves `fed` along the timeline as far as ranges and gaps join up, and passes that stretch to the
// transcriber in one batch. Ranges may arrive in any order: samples 16000 to 32000 wait when they
// come first, and go out together with 0 to 16000 once that arrives. A final call also fills the
// end and finishes the transcript.
void LocalBackendRecordings::feedTimeline(Recording& recording, bool final) {
    std::vector<std::int16_t> samples;
    for (;;) {
        // Looks for a range that begins exactly at `fed`. Moving `fed` to its end may bring
        // another within reach, so the search starts over after each step.
        const Range* next = nullptr;
        for (const auto& [id, range] : recording.ranges)
            if (range.start == recording.fed) next = &range;
        if (next) {
            const std::size_t count = next->bytes.size() / 2;
            const std::size_t at = samples.size();
            // The samples are copied into storage of their own type, because the uploaded bytes
            // are a string with no alignment for 16-bit values.
            samples.resize(at + count);
            std::memcpy(samples.data() + at, next->bytes.data(), count * 2);  // little-endian, as sent
            recording.fed = next->end;
            continue;
        }
        // Asked after the ranges, so real audio wins over a gap declared at the same place. Gaps
        // that do not end after they start are passed over: one of no length would leave `fed`
        // where it is and the loop would never end.
        const Gap* gap = nullptr;
        for (const auto& known : recording.gaps)
            if (known.start == recording.fed && known.end > known.start) gap = &known;
        if (gap) {
            // Lost audio becomes silence of the same length, so the times of later passages stay
            // true to the recording.
            samples.resize(samples.size() + static_cast<std::size_t>(gap->end - gap->start), 0);
            recording.fed = gap->end;
            continue;
        }
        break;
    }
    // With 40000 samples fed and a total of 48000, 8000 zeros are added, so the transcriber hears
    // the full length the client reported.
    if (final && recording.totalSamples > recording.fed) {
        samples.resize(samples.size() + static_cast<std::size_t>(recording.totalSamples - recording.fed), 0);
        recording.fed = recording.totalSamples;
    }
    if (!samples.empty()) transcriber_->feed(recording.id, std::move(samples));
    // After the feed, since finishing says that the samples handed over so far are all there are.
    if (final) transcriber_->finish(recording.id);
}

// Tells a client what the service holds, so that it can upload the rest. Ranges carry their digest
// for comparison, and a live recording also shows its last acknowledged checkpoint.
json LocalBackendRecordings::summaryOf(const Recording& recording, std::int64_t fromSample) const {
    json ranges = json::array();
    for (const auto& [id, range] : recording.ranges) {
        // A range that reaches past fromSample is listed whole: from 16000 on, one ending at 16000
        // is left out and one from 8000 to 24000 is included.
        if (range.end <= fromSample) continue;
        ranges.push_back({{"id", id},
                          {"start_sample", range.start},
                          {"end_sample", range.end},
                          {"sha256", range.sha256},
                          {"durable", true},
                          {"committed", range.committed}});
    }
    // The map is ordered by id, which says nothing about time, so the rows are put in timeline
    // order here.
    std::sort(ranges.begin(), ranges.end(),
              [](const json& a, const json& b) { return a["start_sample"] < b["start_sample"]; });
    const LocalTranscriber::Heard heard = transcriber_->heard(recording.id);
    std::string phase;
    {
        std::lock_guard lock(recording.header->mutex);
        phase = recording.header->phase;
    }
    const bool done = heard.complete && (recording.sealed || recording.stopped);
    // A failure is reported ahead of completion, so a transcript that ended with an error does not
    // read as complete.
    json transcription = {{"status", heard.failure ? "failed"
                                     : done        ? "complete"
                                                   : "running"},
                          {"stage", done ? "done" : "listening"}};
    if (heard.failure) transcription["error_code"] = "transcription_failed";
    json out = {{"phase", done ? "complete" : phase},
                {"writer_epoch", recording.writerEpoch},
                {"ranges", ranges},
                {"transcription", transcription}};
    if (recording.live) {
        json live = {{"revision", recording.ackRevision},
                     {"total_samples", recording.ackTotal},
                     {"sealed", recording.stopped || recording.sealed},
                     {"paused", recording.ackPaused}};
        // Offline and status appear once a checkpoint has supplied them; until then their absence
        // tells the client that nothing is known.
        if (recording.ackOffline) live["offline"] = *recording.ackOffline;
        if (recording.checkpointStatus) live["status"] = *recording.checkpointStatus;
        out["live_checkpoint"] = live;
    }
    return out;
}

namespace {

// The live feed's view of a recording: its header and the passages after `after`.
// Passages are keyed by the segment's id in the transcript pages; a finished transcript has no live part.
json feedPayload(const std::string& recording, const LocalTranscriber::Heard& heard, const std::string& phase,
                 const std::string& title, const std::map<std::string, std::string>& speakers, std::int64_t after) {
    // Needs a well-formed recording id, as the ids made or accepted by the methods above are.
    // Hashing under it gives each recording its own passage ids.
    const UUID base = *UUID::parse(recording);
    json speakerMap = json::object();
    for (const auto& [binding, label] : speakers)
        speakerMap[binding] = {{"label", label}, {"named", label != "Speaker 1"}};
    json live = {{"status", heard.complete ? "complete" : "live"}};
    if (!heard.draft.empty())
        live["draft"] = {{"revision", heard.draftRevision}, {"generation", 1}, {"tokens", words(heard.draft)}};
    json changes = json::array();
    for (const auto& segment : heard.segments) {
        // `after` is the number of passages the client already has. With 3 it gets index 3 and
        // later; "next" is the count after this batch, to be sent back as the following `after`.
        if (segment.index < after) continue;
        changes.push_back({{"op", "upsert"},
                           {"key", UUID::nameBased(base, segmentKey(segment.index)).lowercase()},
                           {"revision", 1},
                           {"text", segment.text},
                           {"start_seconds", segment.startSeconds},
                           {"end_seconds", segment.endSeconds},
                           {"language", "en"},
                           {"speaker_key", "spk_1"}});
    }
    json header = {
        {"phase", heard.complete ? "complete" : phase}, {"title", title}, {"generation", 1}, {"speakers", speakerMap}};
    if (!heard.complete) header["live"] = live;
    return {{"header", header}, {"changes", changes}, {"next", std::to_string(heard.segments.size())}};
}

}  // namespace

RecordingsReply LocalBackendRecordings::changes(const LoopbackRequest& request, const Recording& recording) const {
    const auto after = readInteger(param(request, "after")).value_or(0);
    // Held while the payload is built, because the title and the speaker map are passed by
    // reference.
    std::lock_guard lock(recording.header->mutex);
    return RecordingsReply{200,
                 feedPayload(recording.id, transcriber_->heard(recording.id), recording.header->phase,
                             recording.header->title, recording.header->speakers, after),
                 nullptr};
}

// Returns at once with a stream that polls for news. It captures the transcriber, the header and a
// copy of the id, never the recording itself, which may be deleted while the stream is open.
RecordingsReply LocalBackendRecordings::events(const LoopbackRequest& request, const Recording& recording) const {
    RecordingsReply out{200, nullptr, nullptr};
    const std::int64_t start = readInteger(param(request, "after")).value_or(0);
    std::shared_ptr<LocalTranscriber> transcriber = transcriber_;
    std::shared_ptr<Header> header = recording.header;
    const std::string id = recording.id;
    out.stream = [transcriber, header, id, start](StreamSink& sink) {
        std::int64_t sent = start;
        // Starts at -1, apart from revisions counted from zero upwards, so a reader that joins in
        // the middle gets the current draft.
        std::int64_t draftSent = -1;
        bool completeSent = false;
        for (int idle = 0;; ++idle) {
            std::string phase, title;
            std::map<std::string, std::string> speakers;
            {
                // Held just long enough to copy what the events need; writing or pausing under it
                // would block requests that rename or stop the recording.
                std::lock_guard lock(header->mutex);
                if (header->gone) {
                    sink.write(recordingsFrame("gone", R"({"status":410})"));
                    return;
                }
                phase = header->phase;
                title = header->title;
                speakers = header->speakers;
            }
            const LocalTranscriber::Heard heard = transcriber->heard(id);
            std::string batch;
            const auto count = static_cast<std::int64_t>(heard.segments.size());
            // Completion sends a batch even without new passages, because its header is where the
            // client reads the phase "complete". completeSent keeps that from repeating every
            // round.
            if (count > sent || (heard.complete && !completeSent)) {
                batch += recordingsFrame("changes", feedPayload(id, heard, phase, title, speakers, sent).dump());
                sent = count;
                completeSent = heard.complete;
            }
            // The draft goes out when its revision changed. It follows the passages in the same
            // write, so the reader sees the finished text before the new unfinished one.
            if (!heard.draft.empty() && heard.draftRevision != draftSent) {
                batch += recordingsFrame(
                    "draft",
                    json{{"revision", heard.draftRevision}, {"generation", 1}, {"tokens", words(heard.draft)}}.dump());
                draftSent = heard.draftRevision;
            }
            if (!batch.empty()) {
                if (!sink.write(batch)) return;
                idle = 0;
            }
            // After about two seconds of quiet, 100 rounds of 20 milliseconds, a comment line is
            // written. Readers ignore it, but a failed write shows that the connection has closed,
            // which ends the stream.
            if (idle >= 100) {
                if (!sink.write(":\n")) return;
                idle = 0;
            }
            if (!sink.pause(std::chrono::milliseconds(20))) return;
        }
    };
    return out;
}

// Answers one page of passages with the recording's title, phase and totals. An offset past the
// end gives an empty page, a negative one is refused. The ids equal those of the change feed, so a
// client can merge both.
RecordingsReply LocalBackendRecordings::transcriptPage(const LoopbackRequest& request, const Recording& recording) const {
    const auto offset = readInteger(param(request, "offset")).value_or(0);
    if (offset < 0) return recordingsRefusal(422, "invalid_request", "offset");
    const LocalTranscriber::Heard heard = transcriber_->heard(recording.id);
    const UUID base = *UUID::parse(recording.id);
    std::lock_guard lock(recording.header->mutex);
    json segments = json::array();
    const auto total = static_cast<std::int64_t>(heard.segments.size());
    for (std::int64_t i = offset; i < total && i < offset + static_cast<std::int64_t>(kPageSize); ++i) {
        const auto& segment = heard.segments[static_cast<std::size_t>(i)];
        const std::string& label = recording.header->speakers.at("spk_1");
        segments.push_back({{"id", UUID::nameBased(base, segmentKey(segment.index)).lowercase()},
                            {"revision", 1},
                            {"text", segment.text},
                            {"start_seconds", segment.startSeconds},
                            {"end_seconds", segment.endSeconds},
                            {"speaker", label},
                            {"speaker_binding", "spk_1"},
                            {"speaker_named", label != "Speaker 1"},
                            {"language", "en"}});
    }
    const bool done = transcribed(heard, recording);
    json page = {{"id", recording.id},
                 {"title", recording.header->title},
                 {"phase", done ? "complete" : recording.header->phase},
                 {"watermark", total},
                 {"can_edit", true},
                 {"can_stop", recording.live && !recording.stopped},
                 {"can_assistant_read", done},
                 {"created_at", formatRFC3339(recording.createdAt, 3)},
                 {"segments", segments},
                 {"glance",
                  {{"duration_seconds", static_cast<double>(recording.fed) / kSampleRate},
                   {"timing_basis", "audio"},
                   {"speakers", json::array({{{"binding", "spk_1"},
                                              {"name", recording.header->speakers.at("spk_1")},
                                              {"seconds", static_cast<double>(recording.fed) / kSampleRate}}})},
                   {"languages", json::array({"en"})},
                   {"has_outputs", false},
                   {"decision_count", 0},
                   {"action_item_count", 0}}}};
    // Until the transcript is done the page also carries the unfinished draft, with the revision a
    // client needs to tell a newer one from it.
    if (!done)
        page["live"] = {
            {"status", "live"}, {"hypothesis_revision", heard.draftRevision}, {"hypothesis", words(heard.draft)}};
    // Present just when passages remain, so a client reads on until the field is missing. Exactly
    // 100 passages fit on one page and give none.
    if (offset + static_cast<std::int64_t>(kPageSize) < total) page["next_offset"] = offset + kPageSize;
    return RecordingsReply{200, page, nullptr};
}

RecordingsReply LocalBackendRecordings::home(const LoopbackRequest& request, const std::vector<std::string>& parts) {
    const std::string& m = request.method;
    // GET requests must name a timezone, although its value is not used; changes to an item do
    // without.
    if (!param(request, "timezone") && m == "GET") return recordingsRefusal(422, "invalid_request", "timezone");
    const std::string feed = parts.size() > 3 ? parts[3] : "";
    double seconds = 0;
    for (const auto& [id, recording] : recordings_) seconds += static_cast<double>(recording.fed) / kSampleRate;
    const auto meetings = static_cast<std::int64_t>(recordings_.size());
    if (m == "GET" && parts.size() == 4 && feed == "decisions")
        return RecordingsReply{200, {{"workspace_id", kWorkspaceID}, {"decisions", json::array()}}, nullptr};
    if (m == "GET" && parts.size() == 4 && feed == "items") {
        const bool mine = param(request, "mine") == "true";
        const bool completed = param(request, "include_completed") == "true";
        json items = json::array();
        std::int64_t open = 0;
        for (const auto& item : homeItems_) {
            // Counted before the filters, so the open total is the same whether the client asks
            // for its own items or for everyone's.
            if (!item["completed"]) ++open;
            if (mine && !item["assigned_to_me"]) continue;
            if (!completed && item["completed"]) continue;
            items.push_back(item);
        }
        return RecordingsReply{200,
                     {{"workspace_id", kWorkspaceID},
                      {"counts",
                       {{"open", open},
                        {"everyone_open", open},
                        {"overdue", 0},
                        {"no_due_date", open},
                        {"date_needs_review", 0}}},
                      {"items", items}},
                     nullptr};
    }
    if (parts.size() >= 6 && feed == "items") {
        const auto step = readInteger(parts[5]);
        json* item = nullptr;
        // An item is found by result id and step together. A step that is not a number, or an id
        // that is no UUID, matches nothing and ends in 404.
        for (auto& candidate : homeItems_)
            if (uuidText(parts[4]) == candidate["result_id"] && step == candidate["step_index"]) item = &candidate;
        if (!item) return recordingsRefusal(404, "not_found");
        const json body = parseBody(request);
        // The revision guards the snapshot the item came from and is checked ahead of the method;
        // the version, checked for PATCH below, guards the item itself.
        if (!body.is_object() || !body.contains("revision") || body["revision"] != (*item)["revision"])
            return recordingsRefusal(409, "snapshot_changed");
        if (m == "PATCH" && parts.size() == 6) {
            if (!isInteger(body, "expected_version") || !body.contains("assigned_to_me") ||
                !body["assigned_to_me"].is_boolean() || !body.contains("completed") || !body["completed"].is_boolean())
                return recordingsRefusal(422, "invalid_request");
            // Another device changed the item since it was listed: a recordingsRefusal the client has no code for.
            if (body["expected_version"] != (*item)["version"]) return recordingsRefusal(409, "version_conflict");
            (*item)["assigned_to_me"] = body.value("assigned_to_me", false);
            (*item)["completed"] = body.value("completed", false);
            (*item)["version"] = (*item)["version"].get<std::int64_t>() + 1;
            // The raised version is returned so the client can make its next change without
            // listing again: from version 1 it gets 2 and must send 2.
            return RecordingsReply{200, {{"version", (*item)["version"]}}, nullptr};
        }
        if (m == "PUT" && parts.size() == 7 && parts[6] == "speaker-me") {
            if (!body.contains("enabled") || !body["enabled"].is_boolean()) return recordingsRefusal(422, "invalid_request");
            (*item)["owner_is_me"] = body["enabled"];
            // Marks the owner as the person without raising the version, so a PATCH prepared
            // earlier still goes through.
            return RecordingsReply{200, {{"enabled", (*item)["owner_is_me"]}}, nullptr};
        }
        return recordingsRefusal(404, "not_found");
    }
    const std::string monthStart = formatRFC3339(std::chrono::floor<std::chrono::days>(WallClock::now()));
    if (m == "GET" && parts.size() == 4 && feed == "summary")
        return RecordingsReply{200,
                     {{"workspace_id", kWorkspaceID},
                      {"month_start", monthStart},
                      {"month_end", recordingsNowText(std::chrono::hours(24 * 30))},
                      {"meeting_count", meetings},
                      {"completed_meeting_count", meetings},
                      {"meetings_this_month", meetings},
                      {"transcribed_seconds", seconds},
                      {"action_items_this_month", homeItems_.size()},
                      {"show_totals", true}},
                     nullptr};
    if (m == "GET" && parts.size() == 4 && feed == "insights") {
        const auto month = param(request, "month");
        // The month is required and echoed back as sent, while the counts cover all recordings
        // held, whatever month they are from.
        if (!month) return recordingsRefusal(422, "invalid_request", "month");
        return RecordingsReply{200,
                     {{"workspace_id", kWorkspaceID},
                      {"month", *month},
                      {"first_month", *month},
                      {"meeting_count", meetings},
                      {"transcribed_seconds", seconds},
                      {"action_item_count", homeItems_.size()},
                      {"weeks", json::array()},
                      {"weekdays", json::array({0, 0, 0, 0, 0, 0, 0})},
                      {"speakers", json::array({{{"name", "Speaker 1"}, {"seconds", seconds}}})},
                      {"languages", json::array({{{"code", "en"}, {"share", 1.0}}})},
                      {"estimated_speech", true}},
                     nullptr};
    }
    if (m == "GET" && parts.size() == 4 && feed == "recap")
        return RecordingsReply{200,
                     {{"workspace_id", kWorkspaceID},
                      {"week_start", monthStart},
                      {"week_end", recordingsNowText(std::chrono::hours(24 * 7))},
                      {"meeting_count", meetings},
                      {"transcribed_seconds", seconds},
                      {"action_item_count", homeItems_.size()},
                      {"days", json::array()},
                      {"decision_count", 0},
                      {"decisions", json::array()}},
                     nullptr};
    // Reached by unknown feeds, extra path segments and other methods alike.
    return recordingsRefusal(404, "not_found");
}

}  // namespace orvan::testing

/*
 * Answers the library's requests from entries held in memory, each a JSON record plus an optional
 * time of deletion that alone tells a live entry from one in Recently deleted. serves() decides by
 * path and by the ids it knows, and handle() relies on that check when it takes the path apart.
 * Edits and restores compare the caller's revision or title with the record before they write.
 * Pointers from find() reach into the vector, so they hold only until the next insert or erase.
 * Deletion times and the restore check use now(), which advance() shifts.
 */
#include "tests/support/LocalBackendLibrary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "base/Time.h"
#include "base/UUID.h"
#include "tests/support/LocalBackendRecordings.h"
#include "tests/support/LocalBackendRefusal.h"
#include "tests/support/LoopbackRequestReading.h"

namespace orvan::testing {
namespace {

using json = nlohmann::json;
using std::chrono::hours;

// A canvas id the fixture makes, a UUID counted up so that runs name the same canvases alike:
// "00000000-0000-4000-8000-000000000001" and so on.
std::string numberedID(std::int64_t number) {
    // A UUID has 36 characters, and the 37th is for the ending null. The first 24 are fixed and
    // the number fills the last 12: 42 gives "00000000-0000-4000-8000-000000000042".
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012lld", static_cast<long long>(number));
    return text;
}

// 30 days in seconds, 2592000. listed() and impact() announce this window and restore() enforces
// it, so they have to share one value.
constexpr std::chrono::seconds kRestoreWindow{30 * 86400};

// A number of the query; the fallback when absent or empty, -1 when it is no number.
long number(const std::optional<std::string>& text, long fallback) {
    if (!text || text->empty()) return fallback;
    long value = 0;
    // from_chars stops at the first character it can't use, so the end is checked too: "12x"
    // parses as 12 with the "x" left over and gives -1. A number too large for a long sets the
    // error and also gives -1. list() answers either with 400.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : -1;
}

}  // namespace

// Seeds live entries, latest activity first (2, 26 and 96 hours ago), the order entries_ keeps.
// The times hang on the moment of construction, so tests can rely on their order and distance but
// not on fixed dates.
LocalBackendLibrary::LocalBackendLibrary() {
    const auto now = std::chrono::system_clock::now();
    const auto at = [&](hours ago) { return formatRFC3339(now - ago, 3); };
    // Starts at revision 3, so the first rename or library PATCH has to name 3. Being published,
    // it also shows what a fork and a restore take away.
    entries_.push_back({{{"kind", "canvas"},
                         {"id", kLaunchPlanID},
                         {"title", "Launch plan"},
                         {"revision", 3},
                         {"created_at", at(hours(72))},
                         {"last_activity_at", at(hours(2))},
                         {"summary", {{"conversations", 4}, {"published", true}, {"visuals", {{"count", 2}}}}}},
                        std::nullopt});
    entries_.push_back({{{"kind", "canvas"},
                         {"id", kPricingDraftID},
                         {"title", "Pricing page draft"},
                         {"revision", 1},
                         {"created_at", at(hours(30))},
                         {"last_activity_at", at(hours(26))},
                         {"summary", {{"conversations", 1}, {"folder", {{"name", "Pricing"}}}}}},
                        std::nullopt});
    entries_.push_back({{{"kind", "recording"},
                         {"id", LocalBackendRecordings::kWeeklySyncID},
                         {"title", "Weekly product sync"},
                         {"revision", 1},
                         {"created_at", at(hours(24 * 4))},
                         {"last_activity_at", at(hours(24 * 4))},
                         {"summary", {{"duration_seconds", 2710}}}},
                        std::nullopt});
}

// Appends canvases that are already deleted. As i counts up, the activity and deletion times go
// back a minute each, which keeps the newest first within one call. The ids go on from next_,
// shared with forks, so a second call makes new canvases rather than duplicates.
void LocalBackendLibrary::addDeleted(int count) {
    const auto now = this->now();
    for (int i = 0; i < count; ++i) {
        const std::string id = numberedID(next_++);
        const auto at = formatRFC3339(now - hours(24 * 7) - std::chrono::minutes(i), 3);
        json summary = {{"conversations", i % 4}};
        if (i % 7 == 0) summary["published"] = true;
        entries_.push_back({{{"kind", "canvas"},
                             {"id", id},
                             {"title", "Deleted canvas " + std::to_string(i + 1)},
                             {"revision", 1},
                             {"created_at", at},
                             {"last_activity_at", at},
                             {"summary", summary}},
                            now - std::chrono::minutes(i + 1)});
    }
}

// Puts a live recording at the front, whatever createdAt says; without one it counts as made an
// hour ago. The insert moves the other entries, so a caller must not keep an Entry pointer across
// this call.
void LocalBackendLibrary::addRecording(const std::string& id, const std::string& title, std::int64_t seconds,
                                       std::optional<std::chrono::system_clock::time_point> createdAt) {
    // An id already listed is left as it is, even in Recently deleted: adding it again neither
    // revives nor retitles it.
    if (find("recording", id) != nullptr) return;
    const auto at = formatRFC3339(createdAt.value_or(now() - hours(1)), 3);
    entries_.insert(entries_.begin(), Entry{{{"kind", "recording"},
                                             {"id", id},
                                             {"title", title},
                                             {"revision", 1},
                                             {"created_at", at},
                                             {"last_activity_at", at},
                                             {"summary", {{"duration_seconds", seconds}}}},
                                            std::nullopt});
}

// After advance() by 30 days, an entry deleted before the move is past its window without any
// waiting.
std::chrono::system_clock::time_point LocalBackendLibrary::now() const {
    return std::chrono::system_clock::now() + offset_;
}

std::string LocalBackendLibrary::stamp(std::chrono::system_clock::time_point time) const {
    return formatRFC3339(time, 3);
}

// Works on a copy, so the stored record never takes on the deletion fields and a restore has none
// of them to remove. For a deleted entry "purge_at" is worked out as 30 days after "deleted_at".
json LocalBackendLibrary::listed(const Entry& entry) const {
    json out = entry.record;
    if (entry.deletedAt) {
        out["deleted_at"] = stamp(*entry.deletedAt);
        out["purge_at"] = stamp(*entry.deletedAt + kRestoreWindow);
        // A published canvas keeps its "published" key while deleted, and restore() erases it.
        // Until then the list can tell what a restore won't bring back.
        json restores = {{"was_published", out["summary"].value("published", false)}};
        if (out["kind"] == "recording") restores.update({{"audio", "kept"}, {"transcript", true}});
        out["summary"]["restores"] = restores;
    }
    return out;
}

namespace {

// Ids are UUIDs (the seeded chats' aside): the same in either letter case.
bool sameID(const nlohmann::json& listed, const std::string& id) {
    if (!listed.is_string()) return false;
    const std::string& own = listed.get_ref<const std::string&>();
    // The sizes are compared first because std::equal gets no end for the second range. The casts
    // matter because tolower is undefined for a negative char.
    return own.size() == id.size() && std::equal(own.begin(), own.end(), id.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

// Searches live and deleted entries alike, so callers that care have to look at deletedAt
// themselves. An unknown kind matches nothing and gives null.
const LocalBackendLibrary::Entry* LocalBackendLibrary::find(const std::string& kind, const std::string& id) const {
    for (const Entry& entry : entries_) {
        if (entry.record["kind"] == kind && sameID(entry.record["id"], id)) return &entry;
    }
    return nullptr;
}

// Does nothing when the library has no row for the id. The revision stays, so an expected_revision
// read before the rename still matches.
void LocalBackendLibrary::recordingRenamed(const std::string& id, const std::string& title) {
    if (Entry* entry = find("recording", id)) entry->record["title"] = title;
}

void LocalBackendLibrary::recordingDeleted(const std::string& id, const std::string& title, std::int64_t seconds) {
    if (find("recording", id) == nullptr) addRecording(id, title, seconds);
    // Looked up after the possible insert, since a pointer taken before it could dangle. It can't
    // be null: the row was there or addRecording has just made it.
    Entry* entry = find("recording", id);
    // A repeated delete keeps the first time of deletion, so the 30 days don't start again.
    if (!entry->deletedAt) moveToDeleted(*entry);
}

LocalBackendLibrary::Entry* LocalBackendLibrary::find(const std::string& kind, const std::string& id) {
    // as_const picks the const overload; without it this method would call itself without end.
    return const_cast<Entry*>(std::as_const(*this).find(kind, id));
}

bool LocalBackendLibrary::serves(const LoopbackRequest& request, const std::vector<std::string>& parts) const {
    if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") return false;
    const std::string& top = parts[2];
    if (top == "library") return true;
    // Takes "chats/overlays" and "chats/<id>/overlay". handle() then tells the two apart by length
    // alone and leans on this check.
    if (top == "chats") return parts.size() == 4 ? parts[3] == "overlays" : parts.size() == 5 && parts[4] == "overlay";
    if ((top != "canvases" && top != "recordings") || parts.size() < 4) return false;
    const std::string kind = top == "canvases" ? "canvas" : "recording";
    const Entry* known = find(kind, parts[3]);
    // An unknown canvas is declined, except for a fork, which handle() answers with 404.
    if (known == nullptr) return kind == "canvas" && parts.size() == 5 && parts[4] == "forks";
    // A canvas's folder sources and folder questions are folder work's.
    if (kind == "canvas") return !(parts.size() >= 5 && (parts[4] == "sources" || parts[4] == "questions"));
    // Of a recording only the library's own routes; the recordings service answers the rest (its transcript).
    const std::string& m = request.method;
    return (parts.size() == 4 && m == "DELETE") ||
           (parts.size() == 5 &&
            ((parts[4] == "deletion-impact" && m == "GET") || (parts[4] == "title" && m == "PUT")));
}

LocalBackendLibrary::Reply LocalBackendLibrary::handle(const LoopbackRequest& request,
                                                       const std::vector<std::string>& parts) {
    const std::string& m = request.method;
    const json body = parseBody(request);
    const std::vector<std::string> rest(parts.begin() + 3, parts.end());
    if (parts[2] == "library") {
        if (rest.empty() && m == "GET") return list(request);
        if (rest.empty() && m == "DELETE") return empty(request);
        if (rest.size() < 2) return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
        Entry* entry = find(rest[0], rest[1]);
        // Comes before the null check because purge() does its own lookup and wants the
        // confirmation first: an unknown id without now=true gives 422, not 404.
        if (rest.size() == 2 && m == "DELETE") return purge(rest[0], rest[1], request);
        if (entry == nullptr) return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
        if (rest.size() == 2 && m == "PATCH") return patch(*entry, body);
        if (rest.size() == 3 && rest[2] == "restore" && m == "POST") return restore(*entry, body);
        return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
    }
    if (parts[2] == "chats") {
        if (rest.size() == 1 && m == "GET") return overlays(request);
        if (rest.size() == 2 && m == "PUT") return putOverlay(rest[0], body);
        return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
    }
    const std::string kind = parts[2] == "canvases" ? "canvas" : "recording";
    if (kind == "canvas" && rest.size() == 2 && rest[1] == "forks" && m == "POST") {
        Entry* from = find("canvas", rest[0]);
        if (from == nullptr || from->deletedAt) return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
        // Copied by value before the insert below, which may move the entries and leave `from`
        // dangling. The copy gets a new id, revision 1 and present times and is unpublished, while
        // the rest of the summary comes along. "Launch plan" becomes "Launch plan (copy)".
        Entry copy = *from;
        const std::string id = numberedID(next_++);
        copy.record["id"] = id;
        copy.record["title"] = from->record["title"].get<std::string>() + " (copy)";
        copy.record["revision"] = 1;
        copy.record["created_at"] = copy.record["last_activity_at"] = stamp(now());
        copy.record["summary"].erase("published");
        entries_.insert(entries_.begin(), copy);
        return {201, {{"data", {{"canvas", {{"id", id}}}}}}, true};
    }
    Entry* entry = find(kind, rest[0]);
    if (entry == nullptr) return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
    if (rest.size() == 1 && m == "DELETE") {
        // An item in Recently deleted counts as gone here; removing it for good goes through the
        // library path and purge().
        if (entry->deletedAt) return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
        moveToDeleted(*entry);
        return {200, {{"deleted", true}}, true};
    }
    if (rest.size() == 2 && rest[1] == "deletion-impact" && m == "GET") return impact(*entry);
    if (kind == "canvas" && rest.size() == 1 && m == "PATCH") {
        // The revision travels in quotes: at revision 3 the header has to be "3", quotes included,
        // or the answer is 412. The rename makes it 4, so a second rename with the same header is
        // refused.
        const std::string expected = "\"" + std::to_string(entry->record["revision"].get<std::int64_t>()) + "\"";
        if (request.header("If-Match") != expected)
            return errorRefusal<LocalBackendLibrary::Reply>(412, "revision_conflict");
        if (!body.is_object() || !body.contains("title") || !body["title"].is_string())
            return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
        entry->record["title"] = body["title"];
        entry->record["revision"] = entry->record["revision"].get<std::int64_t>() + 1;
        return {200, {{"data", {{"canvas", listed(*entry)}}}}, true};
    }
    if (kind == "recording" && rest.size() == 2 && rest[1] == "title" && m == "PUT") {
        if (!body.is_object() || !body.contains("title") || !body.contains("expected_title"))
            return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
        // A recording's rename is guarded by the title the caller last saw, not by a revision, and
        // leaves the revision alone.
        if (body["expected_title"] != entry->record["title"])
            return errorRefusal<LocalBackendLibrary::Reply>(409, "library_changed");
        entry->record["title"] = body["title"];
        return {200, {{"title", body["title"]}}, true};
    }
    return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
}

LocalBackendLibrary::Reply LocalBackendLibrary::list(const LoopbackRequest& request) {
    // Only the exact text "true" asks for Recently deleted; an absent or other value lists the
    // live entries.
    const bool deleted = param(request, "deleted") == "true";
    const std::string kinds = param(request, "kinds").value_or("canvas,recording");
    const long limit = number(param(request, "limit"), 100);
    const long cursor = number(param(request, "cursor"), 0);
    if (limit < 1 || limit > 100 || cursor < 0) return errorRefusal<LocalBackendLibrary::Reply>(400, "invalid_request");
    json all = json::array();
    for (const Entry& entry : entries_) {
        if (entry.deletedAt.has_value() != deleted) continue;
        if (kinds.find(entry.record["kind"].get<std::string>()) == std::string::npos) continue;
        all.push_back(listed(entry));
    }
    json items = json::array();
    // The cursor is a position in the filtered list, not an id. With 120 matches and the default
    // limit of 100, the first page names "100" as the next cursor and the second brings the last
    // 20 with no cursor. A cursor past the end gives an empty page. Entries that come or go
    // between two calls shift the positions.
    for (long i = cursor; i < static_cast<long>(all.size()) && static_cast<long>(items.size()) < limit; ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    json page = {{"items", items}};
    const long end = cursor + static_cast<long>(items.size());
    if (end < static_cast<long>(all.size())) page["next_cursor"] = std::to_string(end);
    return {200, page, false};
}

LocalBackendLibrary::Reply LocalBackendLibrary::overlays(const LoopbackRequest&) {
    json items = json::array();
    for (const auto& [id, overlay] : overlays_) items.push_back(overlay);
    return {200, {{"items", items}}, false};
}

LocalBackendLibrary::Reply LocalBackendLibrary::putOverlay(const std::string& id, const json& body) {
    if (!body.is_object() || !body.contains("pinned") || !body["pinned"].is_boolean() ||
        !body.contains("expected_revision") || !body["expected_revision"].is_number_integer())
        return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
    const auto known = overlays_.find(id);
    // A chat without an overlay stands at revision 0. The first PUT has to expect 0 and stores 1,
    // the next has to expect 1 and stores 2; repeating the first then gives 409.
    const std::int64_t revision = known == overlays_.end() ? 0 : known->second["revision"].get<std::int64_t>();
    if (body["expected_revision"].get<std::int64_t>() != revision)
        return errorRefusal<LocalBackendLibrary::Reply>(409, "revision_conflict");
    json overlay = {{"session_id", id}, {"pinned", body["pinned"]}, {"revision", revision + 1}};
    overlays_[id] = overlay;
    return {200, overlay, true};
}

// The revision comes in the body here, not in If-Match as for a canvas rename. It rises on success
// even when the body names neither flag.
LocalBackendLibrary::Reply LocalBackendLibrary::patch(Entry& entry, const json& body) {
    if (!body.is_object() || !body.contains("expected_revision") || !body["expected_revision"].is_number_integer())
        return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
    if (body["expected_revision"] != entry.record["revision"])
        return errorRefusal<LocalBackendLibrary::Reply>(409, "revision_conflict");
    for (const char* key : {"archived", "pinned"}) {
        if (body.contains(key)) {
            if (!body[key].is_boolean()) return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
            entry.record[key] = body[key];
        }
    }
    entry.record["revision"] = entry.record["revision"].get<std::int64_t>() + 1;
    return {200, listed(entry), true};
}

// Callers check that the entry is live, otherwise its window would start over. The revision isn't
// raised, so a restore may send the one read before the deletion.
void LocalBackendLibrary::moveToDeleted(Entry& entry) {
    entry.deletedAt = now();
    entry.record["pinned"] = false;
}

LocalBackendLibrary::Reply LocalBackendLibrary::purge(const std::string& kind, const std::string& id,
                                                      const LoopbackRequest& request) {
    if (param(request, "now") != "true") return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
    // A live entry doesn't match and gives 404, so it has to be moved to Recently deleted before
    // it can be purged.
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.record["kind"] == kind && sameID(e.record["id"], id) && e.deletedAt;
    });
    if (it == entries_.end()) return errorRefusal<LocalBackendLibrary::Reply>(404, "not_found");
    entries_.erase(it);
    return {200, {{"deleted", true}}, true};
}

LocalBackendLibrary::Reply LocalBackendLibrary::restore(Entry& entry, const json& body) {
    if (!body.is_object() || !body.contains("expected_revision"))
        return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
    if (!entry.deletedAt) return errorRefusal<LocalBackendLibrary::Reply>(409, "not_deleted");
    // The end itself is already over: exactly 30 days after the deletion gives 410. This comes
    // before the revision check, so an expired entry gives 410 whatever revision the caller sends.
    if (now() >= *entry.deletedAt + kRestoreWindow)
        return errorRefusal<LocalBackendLibrary::Reply>(410, "restore_expired");
    if (body["expected_revision"] != entry.record["revision"])
        return errorRefusal<LocalBackendLibrary::Reply>(409, "revision_conflict");
    entry.deletedAt.reset();
    entry.record["summary"].erase("published");  // a restored canvas returns unpublished
    entry.record["revision"] = entry.record["revision"].get<std::int64_t>() + 1;
    return {200, listed(entry), true};
}

// Needs both parameters, so a bare DELETE on the library removes nothing. Live entries stay, and
// an empty Recently deleted still gets 200.
LocalBackendLibrary::Reply LocalBackendLibrary::empty(const LoopbackRequest& request) {
    if (param(request, "deleted") != "true" || param(request, "now") != "true")
        return errorRefusal<LocalBackendLibrary::Reply>(422, "invalid_request");
    std::erase_if(entries_, [](const Entry& e) { return e.deletedAt.has_value(); });
    return {200, {{"deleted", true}}, true};
}

json LocalBackendLibrary::chatImpact(std::chrono::system_clock::time_point restorableUntil) {
    return {{"images", 0}, {"links", json::array()}, {"restorable_until", formatRFC3339(restorableUntil, 3)}};
}

// Tells what a delete would touch, so the restore window counts from now, not from an earlier
// deletion. Counts and flags the summary lacks fall back to 0 or false, while a missing folder is
// left out.
LocalBackendLibrary::Reply LocalBackendLibrary::impact(const Entry& entry) const {
    const std::string until = stamp(now() + kRestoreWindow);
    const json summary = entry.record.value("summary", json::object());
    if (entry.record["kind"] == "canvas") {
        json data = {{"conversations", summary.value("conversations", 0)},
                     {"documents", 0},
                     {"edition", {{"published", summary.value("published", false)}}},
                     {"restorable_until", until}};
        if (summary.contains("folder")) data["folder"] = summary["folder"];
        return {200, {{"data", data}}, false};
    }
    // One reply for both readers of a recording's impact: the dialog's keys and the recordings client's.
    return {200,
            {{"output_count", 0},
             {"chat_count", 0},
             {"outputs", json::array()},
             {"attached_chats", json::array()},
             {"passage_count", 0},
             {"duration_seconds", summary.value("duration_seconds", 0.0)},
             {"restorable_until", until}},
            false};
}

json LocalBackendLibrary::record() const {
    json entries = json::array();
    // listed() adds the computed deletion fields, so a test finds live and deleted entries in one
    // list, told apart by "deleted_at".
    for (const Entry& entry : entries_) entries.push_back(listed(entry));
    json overlays = json::object();
    for (const auto& [id, overlay] : overlays_) overlays[id] = overlay;
    return {{"entries", entries}, {"overlays", overlays}};
}

}  // namespace orvan::testing

/*
 * Turns the service's JSON activity list into records, and job kinds and times into the words a
 * row shows. A reply goes through Page::read, which hands its items to ServerEntry::read; their
 * time members pass through timeMember to serverDate. The kind lookups and workingText share one
 * constant table, with a fallback row for kinds it does not hold. Nothing here keeps state between
 * calls apart from constants, so the current time and the status-text table come in as arguments.
 */
#include "windows/activity/ActivityRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <regex>

#include <nlohmann/json.hpp>

#include "core/jobs/ClockText.h"

#include "base/Json.h"
#include "core/jobs/CopyTable.h"

namespace orvan {

namespace {

// One job kind and its wording. The views point at string literals, so they stay valid for the
// whole run. The running member is a key for words(), not text to show.
struct KindRow {
    std::string_view kind, label, symbol, noun, running;
};

constexpr std::string_view kGraph = "point.3.connected.trianglepath.dotted";
constexpr std::string_view kWriting = "badge.working.writing";

// The size must equal the number of rows. Too many rows do not compile, but a size set too high
// would add rows with an empty kind, and an empty kind would then match one of those instead of
// reaching kOtherKind.
constexpr std::array<KindRow, 16> kKinds{{
    {"canvas_turn", "Canvas · answer", kGraph, "answer", kWriting},
    {"walkthrough", "Canvas · walkthrough", kGraph, "walkthrough", kWriting},
    {"visual", "Canvas · visual", kGraph, "visual", kWriting},
    {"research", "Deep research", "flask", "research", "step.research_running"},
    {"document_processing", "Canvas · reading a document", "doc", "reading", "step.extracting"},
    {"fork", "Canvas · copy", kGraph, "copy", kWriting},
    {"export", "Canvas · export", kGraph, "export", "badge.working.exporting"},
    {"edition_build", "Canvas · publishing", kGraph, "publishing", "badge.working.publishing"},
    {"local_run", "Folder question", "folder", "answer", kWriting},
    {"live_transcription", "Live transcription", "mic", "transcription", "badge.working.transcribing"},
    {"transcription", "Transcription", "mic", "transcription", "badge.working.transcribing"},
    {"backfill", "Transcription · filling in", "mic", "transcription", "badge.working.filling_in"},
    {"translation", "Translation", "character", "translation", "badge.working.translating"},
    {"action_run", "Action", "sparkle", "action", kWriting},
    {"chat_attach", "Chat about this", "bubble.left", "answer", kWriting},
    {"upload", "Upload", "mic", "answer", kWriting},
}};
constexpr KindRow kOtherKind{"", "Job", kGraph, "answer", kWriting};

// Compares the exact kind, case included, so "Transcription" gets the "Job" row. The reference is
// to a constant, which is why the public lookups can return views without copying.
const KindRow& kindRow(std::string_view kind) noexcept {
    for (const KindRow& row : kKinds)
        if (row.kind == kind) return row;
    return kOtherKind;
}

// A time member: absent or null → none; text → the time it reads as, or none; anything else throws.
std::optional<TimePoint> timeMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    // The throw leaves ServerEntry::read, so a number here costs the whole item, while text that
    // is no time costs only this member.
    if (!found->is_string()) throw JsonError::wrongType(key, "string");
    return ActivityRecords::serverDate(found->get<std::string>());
}

}  // namespace

// Without a table the parameters are dropped and the bare key is returned.
std::string ActivityRecords::words(const CopyTable* copy, std::string_view key,
                                   const std::map<std::string, CopyValue>& params) {
    return copy ? copy->words(key, params) : std::string(key);
}

std::string_view ActivityRecords::toString(Filter filter) noexcept {
    switch (filter) {
        case Filter::all: return "All";
        case Filter::running: return "Running";
        case Filter::waiting: return "Waiting";
        case Filter::attention: return "Needs attention";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new filter lacks its label.
    return "All";
}

// Reads back what toString writes by comparing labels, so a changed label changes both directions.
// A filter left out of kFilters would never be found.
std::optional<ActivityRecords::Filter> ActivityRecords::parseFilter(std::string_view text) noexcept {
    for (Filter filter : kFilters)
        if (toString(filter) == text) return filter;
    return std::nullopt;
}

ActivityRecords::ServerEntry ActivityRecords::ServerEntry::read(const nlohmann::json& object) {
    requireJsonObject(object);
    ServerEntry entry;
    entry.job = object.get<ServerJob>();
    entry.createdAt = timeMember(object, "created_at");
    entry.startedAt = timeMember(object, "started_at");
    entry.lastProgressAt = timeMember(object, "last_progress_at");
    return entry;
}

ActivityRecords::Page ActivityRecords::Page::read(const nlohmann::json& reply) {
    requireJsonObject(reply);
    auto items = reply.find("items");
    if (items == reply.end()) throw JsonError::missingKey("items");
    if (!items->is_array()) throw JsonError::wrongType("items", "array");
    Page page;
    for (const nlohmann::json& item : *items) {
        try {
            // The entry is complete before it is added, so an item that throws leaves nothing
            // half-read behind and the order of the others holds.
            page.entries.push_back(ServerEntry::read(item));
        } catch (const JsonError&) {
            // one unreadable item never spoils its page
        }
    }
    auto cursor = reply.find("next_cursor");
    // Unlike "items", a cursor that is absent, null or not text is no error; the page just has
    // none.
    if (cursor != reply.end() && cursor->is_string()) page.nextCursor = cursor->get<std::string>();
    return page;
}

std::optional<TimePoint> ActivityRecords::serverDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The text is tried as it stands first, so a fraction the parser can read is kept.
    if (auto time = tryParseRFC3339(*text)) return time;
    // Static, so the pattern is compiled once, on the first text that needs it. It turns
    // "12:00:00.1234567890123Z" into "12:00:00Z".
    static const std::regex fraction(R"(\.\d+)");
    return tryParseRFC3339(std::regex_replace(*text, fraction, ""));
}

std::string ActivityRecords::age(TimePoint since, TimePoint now) {
    // The cast cuts to whole seconds, so 59.9 s reads "59 s ago" and 60 s "1 min ago". There is no
    // step to hours: 7200 s reads "120 min ago".
    const auto s = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
    if (s > 59) return std::to_string(s / 60) + " min ago";
    return std::to_string(s) + " s ago";
}

std::string ActivityRecords::durationText(double seconds) {
    // Cuts to whole minutes and then lifts to 1: 200 s gives 3, and 20 s gives 0 and so 1.
    const auto minutes = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::trunc(seconds / 60)));
    return std::to_string(minutes) + " min";
}

std::string_view ActivityRecords::kindLabel(std::string_view kind) noexcept { return kindRow(kind).label; }
std::string_view ActivityRecords::kindSymbol(std::string_view kind) noexcept { return kindRow(kind).symbol; }
std::string_view ActivityRecords::kindNoun(std::string_view kind) noexcept { return kindRow(kind).noun; }

std::pair<std::string, std::optional<double>> ActivityRecords::workingText(std::string_view kind, const ServerJob& job,
                                                                           const ServerEntry& entry, TimePoint now,
                                                                           const CopyTable* copy) {
    std::optional<double> fraction;
    // A total below 1 gives no fraction, which also avoids dividing by zero. The cap turns 9 of 4
    // into 1.0.
    if (job.progress && job.progress->total >= 1)
        fraction = std::min(1.0, static_cast<double>(job.progress->done) / static_cast<double>(job.progress->total));
    if (kind == "research") {
        // Without a start the creation time counts, and without either the elapsed time is 0.
        const TimePoint start = entry.startedAt.value_or(entry.createdAt.value_or(now));
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // The fraction is elapsed time over 600 s, not the job's own progress: 5 minutes give 0.5,
        // and anything past 10 minutes stays at 1.
        return {words(copy, "step.research_running", {{"elapsed", CopyValue::text(formatClock(elapsed))}}),
                std::clamp(elapsed / 600.0, 0.0, 1.0)};
    }
    if (kind == "walkthrough") {
        std::string text = words(copy, kWriting, {});
        // A fraction exists only when job.progress does, so reading it here is sound. The text
        // shows the counts as delivered, without the cap that the fraction has.
        if (fraction)
            text += " · " + words(copy, "badge.working.walkthrough_sections",
                                  {{"done", CopyValue::number(job.progress->done)},
                                   {"total", CopyValue::number(job.progress->total)}});
        return {text, fraction};
    }
    if (kind == "document_processing") {
        std::string file = "the document";
        if (job.subject && job.subject->title) file = *job.subject->title;
        return {words(copy, "step.extracting", {{"file", CopyValue::text(file)}}), fraction};
    }
    // The remaining kinds differ only in their key; an unknown one gets the fallback row's writing
    // text.
    return {words(copy, kindRow(kind).running, {}), fraction};
}

}  // namespace orvan

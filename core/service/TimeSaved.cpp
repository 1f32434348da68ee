/*
 * Turns uses of the app into counts per kind and day, and counts into an estimate of time saved.
 * An event passes through count(), which picks the kind; day() gives the key under which
 * Ledger::record() adds it; total() weighs the counts with seconds(), and shown() makes the text.
 * Day keys are zero-padded, year first, so that comparing them as strings orders them by date,
 * which prune() relies on. For a write to the backend, sent() settles one key, and apply() merges
 * the outcome into a ledger that may have grown meanwhile.
 */
#include "core/service/TimeSaved.h"

#include <cstdio>
#include <limits>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"

namespace orvan::TimeSaved {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// An addition overflows only when both operands have the same sign, so the sign of b alone tells
// which limit was passed: kMax + 1 stays kMax, kMin + (-1) stays kMin.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : kMin;
    return out;
}

// On overflow neither factor is zero, so unlike signs mean a product below kMin and like signs one
// above kMax; kMin * -1 gives kMax.
std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return ((a < 0) != (b < 0)) ? kMin : kMax;
    return out;
}

// substr() cuts at the end of a shorter text, so a text shorter than the prefix compares unequal
// and does not throw.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

constexpr std::string_view kActionPrefix = "action:";

// Kinds with an empty id list are reached by name from count(), or as the fallback. "new_action"
// must stay in the table: seconds() fetches it with at(), which throws when the key is missing.
std::map<std::string, KindDefaults> makeDefaults() {
    return {
        {"answer_used", {360, {}}},
        {"summarize", {120, {"summarize", "summarize_mac"}}},
        {"translate",
         {300,
          {"translate_de_en", "translate_en_de", "tr-en", "tr-es", "tr-detect", "ocrtranslate", "translate_image"}}},
        {"explain", {240, {"explain", "explain-quick", "explain-code"}}},
        {"fix_grammar", {30, {"fix_grammar", "fixgrammar"}}},
        {"clipboard_paste", {20, {}}},
        {"reply", {180, {"reply"}}},
        {"code", {120, {"fixbug", "comments", "tests", "regex", "commit"}}},
        {"rewrite", {60, {"make_formal", "make_casual", "shorten", "concise", "improve", "tone", "expand"}}},
        {"images", {60, {"describe", "ocr", "numbers", "altimg"}}},
        {"lookup", {30, {"lookup_word", "lookup", "thesaurus", "lookup_image_selection"}}},
        {"recording_action", {300, {}}},
        {"new_action", {60, {}}},
    };
}

// An ICU Gregorian calendar for the zone and locale, or null when ICU cannot form one.
std::unique_ptr<icu::Calendar> makeCalendar(const Calendar& calendar) {
    // ICU answers an unknown zone id with a zone that follows GMT, not with null, so a misspelt id
    // shifts the days instead of failing.
    std::unique_ptr<icu::TimeZone> zone(
        calendar.timeZone.empty() ? icu::TimeZone::createDefault()
                                  : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZone)));
    if (!zone) return nullptr;
    const icu::Locale locale =
        calendar.locale.empty() ? icu::Locale::getDefault() : icu::Locale::createFromName(calendar.locale.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence release(): keeping it in the unique_ptr as well would
    // delete it twice.
    auto out = std::make_unique<icu::GregorianCalendar>(zone.release(), locale, status);
    if (U_FAILURE(status)) return nullptr;
    return out;
}

// UDate is a double counting milliseconds since 1970; dividing microseconds by 1000.0 keeps the
// fraction, so 1500 µs become 1.5.
UDate toUDate(TimePoint date) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count()) /
           1000.0;
}

// The key of the calendar's current date; a field the calendar cannot give counts as 1970, 1 or 1.
std::string keyOf(const icu::Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    int year = calendar.get(UCAL_EXTENDED_YEAR, status);
    if (U_FAILURE(status)) year = 1970;
    // ICU functions do nothing when handed a status that already failed. Resetting it lets each
    // field fall back on its own.
    status = U_ZERO_ERROR;
    // ICU counts months from 0, so May arrives as 4 and becomes 5.
    int month = calendar.get(UCAL_MONTH, status) + 1;
    if (U_FAILURE(status)) month = 1;
    status = U_ZERO_ERROR;
    int dayOfMonth = calendar.get(UCAL_DATE, status);
    if (U_FAILURE(status)) dayOfMonth = 1;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, dayOfMonth);
    return buffer;
}

}  // namespace

// The table is built on the first call; C++ makes that initialization happen once even with
// several threads, and the reference stays valid afterwards.
const std::map<std::string, KindDefaults>& defaults() {
    static const std::map<std::string, KindDefaults> table = makeDefaults();
    return table;
}

Calendar Calendar::current() {
    Calendar out;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    // Without a zone the id stays empty, which makeCalendar() reads as the system's zone.
    if (zone) {
        icu::UnicodeString id;
        zone->getID(id);
        id.toUTF8String(out.timeZone);
    }
    out.locale = currentLocale();
    return out;
}

std::string Calendar::currentLocale() { return icu::Locale::getDefault().getName(); }

// The visitor needs an overload for each alternative of the variant: adding an event type without
// one stops the build.
std::optional<std::pair<std::string, std::int64_t>> count(const Event& event) {
    struct Visitor {
        std::optional<std::pair<std::string, std::int64_t>> operator()(const Event::ChatFinished& e) const {
            if (e.countOnlyWhenUsed && !e.answerUsed) return std::nullopt;
            return std::make_pair(std::string("answer_used"), std::int64_t{1});
        }
        std::optional<std::pair<std::string, std::int64_t>> operator()(const Event::ActionUsed& e) const {
            return std::make_pair(kind(e.actionID), std::int64_t{1});
        }
        std::optional<std::pair<std::string, std::int64_t>> operator()(const Event::AnswerUsed&) const {
            return std::make_pair(std::string("answer_used"), std::int64_t{1});
        }
        std::optional<std::pair<std::string, std::int64_t>> operator()(const Event::ClipboardPaste&) const {
            return std::make_pair(std::string("clipboard_paste"), std::int64_t{1});
        }
        std::optional<std::pair<std::string, std::int64_t>> operator()(const Event::RecordingAction&) const {
            return std::make_pair(std::string("recording_action"), std::int64_t{1});
        }
    };
    return std::visit(Visitor{}, event.value);
}

// The prefix is tested first, so an account action keeps its full id as its kind and is counted
// apart from the built-in ones. Other ids need an exact match in the table: "fixbug" gives "code",
// an unlisted id gives "new_action".
std::string kind(std::string_view actionID) {
    if (startsWith(actionID, kActionPrefix)) return std::string(actionID);
    for (const auto& [kindName, row] : defaults()) {
        for (const auto& id : row.actionIDs) {
            if (id == actionID) return kindName;
        }
    }
    return "new_action";
}

std::int64_t seconds(std::string_view kindName, const Counts& estimates) {
    // An entry in the estimates wins over everything below, for "action:" kinds too, and even when
    // it is 0.
    if (auto it = estimates.find(std::string(kindName)); it != estimates.end()) return it->second;
    if (startsWith(kindName, kActionPrefix)) return ownActionSeconds;
    const auto& table = defaults();
    if (auto it = table.find(std::string(kindName)); it != table.end()) return it->second.seconds;
    return table.at("new_action").seconds;
}

// For example, 2 of "reply" and 3 of "fix_grammar" without own estimates give 5 actions and 2 *
// 180 + 3 * 30 = 450 seconds.
std::pair<std::int64_t, std::int64_t> total(const Counts& counts, const Counts& estimates) {
    std::int64_t actions = 0;
    std::int64_t secondsSum = 0;
    for (const auto& [kindName, n] : counts) {
        actions = saturatingAdd(actions, n);
        secondsSum = saturatingAdd(secondsSum, saturatingMultiply(n, seconds(kindName, estimates)));
    }
    return {actions, secondsSum};
}

std::string shown(std::int64_t secondsValue) {
    // Round seconds / 60 half away from zero without floating point (exact for every 64-bit value).
    std::int64_t minutes = secondsValue / 60;
    // The remainder takes the sign of the value, hence the two tests: 450 gives 7 rest 30 and
    // becomes 8, while -90 gives -1 rest -30 and becomes -2.
    const std::int64_t rest = secondsValue % 60;
    if (rest >= 30) ++minutes;
    if (rest <= -30) --minutes;
    // The unit is chosen after rounding, so 3570 seconds show as "1 h 0 m" and not as "60 m".
    // Negative amounts stay in minutes.
    if (minutes < 60) return std::to_string(minutes) + " m";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " m";
}

std::string day(TimePoint date, const Calendar& calendar) {
    auto cal = makeCalendar(calendar);
    if (!cal) return "1970-01-01";
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    if (U_FAILURE(status)) return "1970-01-01";
    return keyOf(*cal);
}

std::string month(std::string_view dayKey) { return std::string(dayKey.substr(0, 7)); }

std::vector<std::string> week(TimePoint date, const Calendar& calendar) {
    auto cal = makeCalendar(calendar);
    // When ICU fails before the first step, the list holds just the key from day(), so callers
    // cannot count on seven entries.
    if (!cal) return {day(date, calendar)};
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    if (U_FAILURE(status)) return {day(date, calendar)};
    // Step from noon so that no step lands on a wall time that a zone change skips.
    cal->set(UCAL_HOUR_OF_DAY, 12);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const int dayOfWeek = cal->get(UCAL_DAY_OF_WEEK, status);
    const int firstDay = static_cast<int>(cal->getFirstDayOfWeek(status));
    if (U_FAILURE(status)) return {day(date, calendar)};
    // ICU numbers the days from Sunday = 1. With Monday (2) as first day, a Sunday gives 1 - 2 =
    // -1, which the added 7 turns into 6 days back; without it the step would go forward into the
    // next week.
    const int back = ((dayOfWeek - firstDay) % 7 + 7) % 7;
    cal->add(UCAL_DATE, -back, status);
    if (U_FAILURE(status)) return {day(date, calendar)};
    std::vector<std::string> keys;
    keys.reserve(7);
    for (int i = 0; i < 7; ++i) {
        if (i > 0) {
            // add() carries over month and year ends. A failure here ends the list early with the
            // keys found so far.
            cal->add(UCAL_DATE, 1, status);
            if (U_FAILURE(status)) break;
        }
        keys.push_back(keyOf(*cal));
    }
    return keys;
}

// --- Ledger ---

Counts Ledger::counts(std::string_view dayKey) const {
    // find() and not operator[]: asking for an unknown day must not create it.
    if (auto it = days.find(std::string(dayKey)); it != days.end()) return it->second;
    return {};
}

Counts Ledger::countsOfMonth(std::string_view monthKey) const {
    Counts sum;
    for (const auto& [key, dayCounts] : days) {
        if (std::string_view(key).substr(0, 7) != monthKey) continue;
        // A kind met for the first time starts at 0, because operator[] value-initializes the
        // number.
        for (const auto& [kindName, n] : dayCounts) sum[kindName] = saturatingAdd(sum[kindName], n);
    }
    return sum;
}

void Ledger::record(const std::string& kindName, std::int64_t n, const std::string& dayKey) {
    // Leaving before days[dayKey] is touched keeps a zero or negative count from creating an empty
    // day or marking it unsent.
    if (n < 1) return;
    auto& value = days[dayKey][kindName];
    value = saturatingAdd(value, n);
    unsent.insert(dayKey);
}

// Adds to what the day already holds and does not replace it, so adopting the same counts twice
// doubles them.
void Ledger::adopt(const Counts& adopted, const std::string& dayKey) {
    for (const auto& [kindName, n] : adopted) record(kindName, n, dayKey);
}

// The revision is kept even when the day has changed since the write. Such a day stays unsent, so
// the use recorded in between is still waiting to be written.
void Ledger::sent(const std::string& key, const Counts& written, std::int64_t revision) {
    revisions[key] = revision;
    if (counts(key) == written) unsent.erase(key);
}

// Only the keys unsent in the snapshot are settled, so a day first recorded during the send keeps
// its mark. Example: the snapshot holds "reply" 2 and the result lists the day as written; if the
// live ledger has reached 3 by then, the counts differ and the day stays unsent.
void Ledger::apply(const Ledger& result, const Ledger& snapshot) {
    for (const auto& [key, revision] : result.revisions) revisions[key] = revision;
    for (const auto& key : snapshot.unsent) {
        // Still unsent in the result means that this day was not settled by the send, so its mark
        // must remain.
        if (result.unsent.contains(key)) continue;
        const auto live = days.find(key);
        const auto sentCounts = snapshot.days.find(key);
        const bool livePresent = live != days.end();
        const bool sentPresent = sentCounts != snapshot.days.end();
        if (livePresent && sentPresent) {
            if (live->second == sentCounts->second) unsent.erase(key);
        } else if (!livePresent && !sentPresent) {
            // Neither side holds counts for the key, so nothing is left to write.
            unsent.erase(key);
        }
        // Live counts without sent ones, or changed counts: recorded during the send, stays unsent.
        // Sent counts that are gone here: left as they are.
    }
}

void Ledger::prune(std::string_view cutoffDayKey) {
    // The keys are copied first because erasing from the map while iterating over it would
    // invalidate the loop's iterator.
    std::vector<std::string> keys;
    keys.reserve(days.size());
    for (const auto& entry : days) keys.push_back(entry.first);
    for (const auto& key : keys) {
        // The cutoff day itself is kept: with "2024-05-01", the day "2024-04-30" goes. An unsent
        // day stays however old it is, since its counts are not yet written.
        if (!(key < cutoffDayKey) || unsent.contains(key)) continue;
        days.erase(key);
        revisions.erase(key);
    }
}

void to_json(nlohmann::json& json, const Ledger& ledger) {
    json = nlohmann::json::object();
    json["days"] = ledger.days;
    json["revisions"] = ledger.revisions;
    json["unsent"] = ledger.unsent;
}

void from_json(const nlohmann::json& json, Ledger& ledger) {
    // Read into a local and moved at the end, so a missing or malformed key leaves the caller's
    // ledger as it was.
    Ledger out;
    out.days = jsonRequire<std::map<std::string, Counts>>(json, "days");
    out.revisions = jsonRequire<std::map<std::string, std::int64_t>>(json, "revisions");
    // The array is read into a set, so a key listed twice counts once.
    for (auto& key : jsonRequire<std::vector<std::string>>(json, "unsent")) out.unsent.insert(std::move(key));
    ledger = std::move(out);
}

}  // namespace orvan::TimeSaved

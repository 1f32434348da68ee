#pragma once

// Time-saved counting: the event kinds and their default estimates, the mapping from events and action ids
// to kinds, day and month keys, sums, the text shown for an amount of time, and the per-day ledger of counts
// that waits to be written to the account backend.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan::TimeSaved {

// Kind → count (or kind → seconds for estimates).
using Counts = std::map<std::string, std::int64_t>;

// One row of the built-in table: the default estimate and the launcher action ids counted under the kind.
struct KindDefaults {
    std::int64_t seconds = 0;
    std::vector<std::string> actionIDs;
    bool operator==(const KindDefaults&) const = default;
};

// The built-in kinds. Built once, never changed; no action id is listed under two kinds.
const std::map<std::string, KindDefaults>& defaults();

// The default estimate of an account action's own kind ("action:" + id).
inline constexpr std::int64_t ownActionSeconds = 60;

// One counted use.
struct Event {
    struct ChatFinished {
        bool answerUsed = false;
        bool countOnlyWhenUsed = false;
        bool operator==(const ChatFinished&) const = default;
    };
    struct ActionUsed {
        std::string actionID;
        bool operator==(const ActionUsed&) const = default;
    };
    struct AnswerUsed {
        bool operator==(const AnswerUsed&) const = default;
    };
    struct ClipboardPaste {
        bool operator==(const ClipboardPaste&) const = default;
    };
    struct RecordingAction {
        bool operator==(const RecordingAction&) const = default;
    };

    std::variant<ChatFinished, ActionUsed, AnswerUsed, ClipboardPaste, RecordingAction> value;

    static Event chatFinished(bool answerUsed, bool countOnlyWhenUsed) {
        return {ChatFinished{answerUsed, countOnlyWhenUsed}};
    }
    static Event actionUsed(std::string actionID) { return {ActionUsed{std::move(actionID)}}; }
    static Event answerUsed() { return {AnswerUsed{}}; }
    static Event clipboardPaste() { return {ClipboardPaste{}}; }
    static Event recordingAction() { return {RecordingAction{}}; }

    bool operator==(const Event&) const = default;
};

// The calendar that decides days and weeks: a time zone and a locale (the locale decides the first day of the
// week). Dates are always counted in the Gregorian calendar so that keys are plain dates on the wire.
struct Calendar {
    std::string timeZone;  // IANA id ("UTC", "America/New_York"); empty: the system's zone
    std::string locale;    // locale id ("en_US", "de_DE"); empty: the system's locale
    bool operator==(const Calendar&) const = default;

    // The system's zone and locale.
    static Calendar current();
    // The system's locale alone (reading the zone loads ICU's time zone tables).
    static std::string currentLocale();
};

// The kind and number to record for an event; nothing for a chat whose answer is counted only when used and
// was not used.
std::optional<std::pair<std::string, std::int64_t>> count(const Event& event);

// The id itself when it begins with "action:"; else the built-in kind listing the id; else "new_action".
std::string kind(std::string_view actionID);

// The estimate of a kind: the estimates' entry; 60 for "action:" kinds; the built-in default; 60.
std::int64_t seconds(std::string_view kind, const Counts& estimates);

// (actions, seconds) of a dictionary of counts. Sums saturate at the limits of 64-bit integers.
std::pair<std::int64_t, std::int64_t> total(const Counts& counts, const Counts& estimates);

// "N m" under an hour, else "H h M m"; minutes rounded half away from zero.
std::string shown(std::int64_t seconds);

// "YYYY-MM-DD" of a date in the calendar's time zone.
std::string day(TimePoint date, const Calendar& calendar);

// The first seven characters of a day key (the whole key when shorter).
std::string month(std::string_view dayKey);

// The seven day keys of the calendar week containing the date, from the week's first day on.
std::vector<std::string> week(TimePoint date, const Calendar& calendar);

// The per-day counts of this device with the backend's revisions and the days not yet written.
struct Ledger {
    std::map<std::string, Counts> days;
    std::map<std::string, std::int64_t> revisions;
    std::set<std::string> unsent;

    bool operator==(const Ledger&) const = default;

    Counts counts(std::string_view dayKey) const;           // counts(day:)
    Counts countsOfMonth(std::string_view monthKey) const;  // counts(month:)

    // Adds n (when n >= 1) to the kind on that day and marks the day unsent.
    void record(const std::string& kind, std::int64_t n, const std::string& dayKey);
    // Records each (kind, count) of `counts` on the day.
    void adopt(const Counts& counts, const std::string& dayKey);
    // Keeps the revision of a written key; the key leaves `unsent` when its counts still equal those written.
    void sent(const std::string& key, const Counts& counts, std::int64_t revision);
    // Merges the result of a send of `snapshot` into this (live) ledger.
    void apply(const Ledger& result, const Ledger& snapshot);
    // Drops the days before the cutoff key that are not unsent, with their revisions.
    void prune(std::string_view cutoffDayKey);
};

// {"days": {...}, "revisions": {...}, "unsent": [...]}; all three keys required when read.
void to_json(nlohmann::json& json, const Ledger& ledger);
void from_json(const nlohmann::json& json, Ledger& ledger);

}  // namespace orvan::TimeSaved

/*
 * Builds the widgets' snapshot and answers what it shows at a given moment. The make functions
 * bring numbers into range and set the expiry times; the queries then compare those times with the
 * moment passed in and read no clock themselves. transitionDates lists when the answers change, so
 * a caller can plan its redraws. currentRecording, upcoming and currentTotals do not look at the
 * snapshot's own expiry, which isValid decides separately.
 */
#include "recordings/home/RecordingsWidgetSnapshot.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <string_view>

namespace orvan {
namespace {

// Fractions finer than the clock's tick are cut off. The value has to be finite and within the
// clock's range for the cast to be defined.
std::chrono::system_clock::duration systemSeconds(double s) {
    return std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(s));
}

double between(TimePoint from, TimePoint to) { return std::chrono::duration<double>(to - from).count(); }

// Negative numbers, NaN and both infinities become 0.
double nonNegative(double value) { return std::isfinite(value) && value >= 0 ? value : 0; }

// The pieces of a due date between "-", each a base-10 integer with an optional "+"; pieces that are empty or
// not such an integer are dropped.
std::vector<std::int64_t> dateNumbers(std::string_view text) {
    std::vector<std::int64_t> out;
    std::size_t begin = 0;
    // The bound includes text.size(), so an empty piece after a trailing "-" is visited too; the
    // last step sets begin past the end and stops the loop. "2025-03-07" gives 2025, 3, 7, while
    // "2025-03-07T10" gives only 2025 and 3, as "07T10" is dropped.
    while (begin <= text.size()) {
        std::size_t end = text.find('-', begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(begin, end - begin);
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        std::int64_t value = 0;
        const bool digits =
            !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // A number too large for 64 bits is dropped as well, which leaves due with too few
            // numbers and so with "Review date".
            if (ec == std::errc() && ptr == piece.data() + piece.size()) out.push_back(value);
        }
        begin = end + 1;
    }
    return out;
}

}  // namespace

RecordingsWidgetSnapshot::OpenItem::Due RecordingsWidgetSnapshot::OpenItem::due(TimePoint at,
                                                                                const HomeCalendar& calendar) const {
    // The flag wins over any text in dueDate.
    if (noDueDate) return {"No due date", false, true};
    const Due review{"Review date", false, true};
    const std::vector<std::int64_t> numbers = dateNumbers(dueDate.value_or(""));
    if (numbers.size() != 3) return review;
    // Within a million either way the casts to int below keep the value.
    const auto fits = [](std::int64_t v) { return v >= -1'000'000 && v <= 1'000'000; };
    if (!fits(numbers[0]) || !fits(numbers[1]) || !fits(numbers[2])) return review;
    const HomeCalendar::Day wanted{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                                   static_cast<int>(numbers[2])};
    const std::optional<TimePoint> start = calendar.startOf(wanted);
    // Converting back catches days that do not exist: should the calendar carry 30 February over
    // into March, dayOf differs from the wanted day and the item asks for review.
    if (!start || calendar.dayOf(*start) != wanted) return review;
    const std::optional<TimePoint> today = calendar.startOfDay(at);
    // Compares starts of days, so an item due today is not overdue at any hour. Without a start
    // for today nothing is called overdue.
    const bool overdue = today && *start < *today;
    const std::string day = calendar.weekdayAbbreviation(*start);
    if (overdue) return {"Overdue \u00B7 " + day, true, false};
    return {day, false, false};
}

RecordingsWidgetSnapshot::OpenItems RecordingsWidgetSnapshot::OpenItems::make(std::int64_t count,
                                                                              std::vector<OpenItem> rows) {
    // Cuts only the rows: a count of 7 with five rows stays 7 with three.
    if (rows.size() > 3) rows.resize(3);
    return OpenItems{std::max<std::int64_t>(count, 0), std::move(rows)};
}

RecordingsWidgetSnapshot::OpenItems RecordingsWidgetSnapshot::OpenItems::fromPage(const HomeActionItemsPage& page) {
    std::vector<OpenItem> rows;
    for (const HomeActionItem& item : page.items) {
        // Skipped items do not use up one of the three places.
        if (!item.assignedToMe || item.completed) continue;
        // An absent canEdit is taken as permission to edit.
        rows.push_back(OpenItem{item.id, item.recordingID, item.title, item.meetingTitle, item.dueDate, item.noDueDate,
                                item.version, item.canEdit.value_or(true)});
        if (rows.size() == 3) break;
    }
    // The count is the page's own figure, not the number of rows gathered here.
    return make(page.counts.open, std::move(rows));
}

RecordingsWidgetSnapshot::ActiveRecording RecordingsWidgetSnapshot::ActiveRecording::make(std::string title,
                                                                                          double elapsedSeconds,
                                                                                          TimePoint measuredAt,
                                                                                          CaptureState state) {
    // A running recording measured at 11:00:00 lapses at 11:02:00 unless a newer measurement
    // replaces it; in other states the elapsed time may stand for a day.
    const double valid = state == CaptureState::recording ? 120 : lifetimeSeconds;
    return ActiveRecording{std::move(title), nonNegative(elapsedSeconds), measuredAt, state,
                           measuredAt + systemSeconds(valid)};
}

// The moment from which a running timer shows the right value: 90 s measured at 11:00:00 gives
// 10:58:30.
TimePoint RecordingsWidgetSnapshot::ActiveRecording::timerStart() const { return measuredAt - systemSeconds(elapsedSeconds); }

RecordingsWidgetSnapshot::Totals RecordingsWidgetSnapshot::Totals::make(double transcribedSeconds,
                                                                        std::int64_t meetingsThisMonth,
                                                                        TimePoint monthStart, TimePoint monthEnd) {
    return Totals{nonNegative(transcribedSeconds), std::max<std::int64_t>(meetingsThisMonth, 0), monthStart, monthEnd};
}

RecordingsWidgetSnapshot::Meeting RecordingsWidgetSnapshot::Meeting::make(UUID id, std::string title,
                                                                          TimePoint startedAt,
                                                                          std::optional<double> durationSeconds) {
    // A bad duration becomes unknown instead of 0, which would claim a meeting without length.
    if (durationSeconds && !(std::isfinite(*durationSeconds) && *durationSeconds >= 0)) durationSeconds.reset();
    return Meeting{id, std::move(title), startedAt, durationSeconds};
}

RecordingsWidgetSnapshot RecordingsWidgetSnapshot::make(
    Identity identity, TimePoint updatedAt, TimePoint accessExpiresAt, std::optional<Meeting> lastMeeting,
    std::optional<NextMeeting> nextMeeting, std::optional<Totals> totals, std::optional<OpenItems> openItems,
    bool lockScreenTitles, std::optional<ActiveRecording> activeRecording, double updatedUptime) {
    const TimePoint dayLater = updatedAt + systemSeconds(lifetimeSeconds);
    RecordingsWidgetSnapshot out;
    out.identity = std::move(identity);
    out.updatedAt = updatedAt;
    out.updatedUptime = updatedUptime;
    out.expiresAt = dayLater < accessExpiresAt ? dayLater : accessExpiresAt;
    out.lastMeeting = std::move(lastMeeting);
    out.nextMeeting = std::move(nextMeeting);
    out.totals = totals;
    out.openItems = std::move(openItems);
    out.activeRecording = std::move(activeRecording);
    out.lockScreenTitles = lockScreenTitles;
    return out;
}

std::string RecordingsWidgetSnapshot::titlesPreferenceKey(const Identity& identity) {
    return "widgets.lockScreenTitles." + identity.storageID();
}

std::optional<RecordingsWidgetSnapshot::ActiveRecording> RecordingsWidgetSnapshot::currentRecording(
    TimePoint at) const {
    // Valid from measuredAt, included, up to validUntil, excluded.
    if (!activeRecording || activeRecording->measuredAt > at || at >= activeRecording->validUntil) return std::nullopt;
    const CaptureState state = activeRecording->state;
    if (state != CaptureState::recording && state != CaptureState::paused && state != CaptureState::interrupted)
        return std::nullopt;
    return activeRecording;
}

std::optional<RecordingsWidgetSnapshot::NextMeeting> RecordingsWidgetSnapshot::upcoming(TimePoint at) const {
    // At the start time itself the meeting no longer counts as upcoming, which is why
    // transitionDates includes that moment.
    if (!nextMeeting || nextMeeting->start <= at) return std::nullopt;
    return nextMeeting;
}

std::optional<RecordingsWidgetSnapshot::Totals> RecordingsWidgetSnapshot::currentTotals(TimePoint at) const {
    if (!totals || at < totals->monthStart || at >= totals->monthEnd) return std::nullopt;
    return totals;
}

// The set sorts the moments and merges equal ones; the range test at the end applies to all of
// them, so the steps before it may add moments that are already past.
std::vector<TimePoint> RecordingsWidgetSnapshot::transitionDates(TimePoint after, const HomeCalendar& calendar) const {
    std::set<TimePoint> dates;
    if (activeRecording) dates.insert(activeRecording->validUntil);
    if (nextMeeting && nextMeeting->start > after) {
        // One moment per minute before the start, for at most the last 120 minutes. A start 150 s
        // away rounds up to 3 and gives moments 30, 90 and 150 s after `after`. Taking the minimum
        // before the cast keeps a distant start from overflowing int.
        const double minutes = std::ceil(between(after, nextMeeting->start) / 60);
        const int n = static_cast<int>(std::min(minutes, 120.0));
        for (int i = 0; i < n; ++i) dates.insert(nextMeeting->start - std::chrono::seconds(60 * i));
    }
    if (totals) dates.insert(totals->monthEnd);
    if (openItems) {
        // At midnight an item due the day before turns overdue, so the texts from due change then.
        if (const std::optional<TimePoint> midnight = calendar.startOfDayAfter(after)) dates.insert(*midnight);
    }
    std::vector<TimePoint> out;
    for (TimePoint date : dates)
        if (date > after && date < expiresAt) out.push_back(date);
    return out;
}

bool RecordingsWidgetSnapshot::isValid(TimePoint at, double uptime) const {
    if (updatedAt > at || at >= expiresAt) return false;
    const double passed = uptime - updatedUptime;
    // Uptime below the stored value means that clock began anew, as after a restart. Written as a
    // negation, the test turns away NaN too.
    if (!(passed >= 0)) return false;
    // The limit is this snapshot's own span: if access ended an hour after updatedAt, it lapses
    // after 3,600 s of uptime, even when the wall clock was set back meanwhile.
    return passed < between(updatedAt, expiresAt);
}

}  // namespace orvan

#pragma once

// What the recordings widgets of the companion client show for one identity: the last and next meeting, the
// month's totals, up to three open action items and a recording in progress, with the snapshot's own
// validity (at most a day, never past the access it was made under, and bounded on the uptime clock too, so
// that a wall clock set back cannot stretch it). The value answers by itself what it shows at a moment and
// when that changes; constructors normalise bad numbers, decoded values hold what the file holds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Time.h"
#include "base/UUID.h"
#include "recordings/home/HomeCalendar.h"
#include "recordings/service/HomeRecords.h"
#include "recordings/store/Identity.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

struct RecordingsWidgetSnapshot {
    static constexpr double lifetimeSeconds = 86'400;

    struct OpenItem {
        UUID id;
        UUID recordingID;
        std::string title;
        std::string meetingTitle;
        std::optional<std::string> dueDate;  // "2025-03-07"
        bool noDueDate = false;
        std::int64_t version = 0;
        bool canEdit = true;

        struct Due {
            std::string text;
            bool overdue = false;
            bool needsReview = false;

            bool operator==(const Due&) const = default;
        };
        // "No due date", "Review date" for a date that is no real day, else the abbreviated weekday, after
        // "Overdue · " for a day before the day of `at`.
        Due due(TimePoint at, const HomeCalendar& calendar) const;

        bool operator==(const OpenItem&) const = default;
    };

    struct OpenItems {
        std::int64_t count = 0;  // as the service counts them; may exceed the rows
        std::vector<OpenItem> rows;

        // Count raised to 0, the first three rows.
        static OpenItems make(std::int64_t count, std::vector<OpenItem> rows);
        // The first three items of the page assigned to the user and open; the page's open count.
        static OpenItems fromPage(const HomeActionItemsPage& page);

        bool operator==(const OpenItems&) const = default;
    };

    struct NextMeeting {
        std::string title;
        TimePoint start;

        bool operator==(const NextMeeting&) const = default;
    };

    struct ActiveRecording {
        std::string title;
        double elapsedSeconds = 0;
        TimePoint measuredAt;
        CaptureState state = CaptureState::recording;
        TimePoint validUntil;

        // Elapsed time 0 when negative or not finite; valid 120 s after the measurement while recording, else a
        // day.
        static ActiveRecording make(std::string title, double elapsedSeconds, TimePoint measuredAt, CaptureState state);
        TimePoint timerStart() const;

        bool operator==(const ActiveRecording&) const = default;
    };

    struct Totals {
        double transcribedSeconds = 0;
        std::int64_t meetingsThisMonth = 0;
        TimePoint monthStart;
        TimePoint monthEnd;

        static Totals make(double transcribedSeconds, std::int64_t meetingsThisMonth, TimePoint monthStart,
                           TimePoint monthEnd);

        bool operator==(const Totals&) const = default;
    };

    struct Meeting {
        UUID id;
        std::string title;
        TimePoint startedAt;
        std::optional<double> durationSeconds;

        // The duration only when finite and not negative.
        static Meeting make(UUID id, std::string title, TimePoint startedAt, std::optional<double> durationSeconds);

        bool operator==(const Meeting&) const = default;
    };

    Identity identity;
    TimePoint updatedAt;
    double updatedUptime = 0;
    TimePoint expiresAt;
    std::optional<Meeting> lastMeeting;
    std::optional<NextMeeting> nextMeeting;
    std::optional<Totals> totals;
    std::optional<OpenItems> openItems;
    std::optional<ActiveRecording> activeRecording;
    bool lockScreenTitles = false;

    // Expires at the earlier of a day after updatedAt and the access expiry.
    static RecordingsWidgetSnapshot make(Identity identity, TimePoint updatedAt, TimePoint accessExpiresAt,
                                         std::optional<Meeting> lastMeeting, std::optional<NextMeeting> nextMeeting,
                                         std::optional<Totals> totals, std::optional<OpenItems> openItems,
                                         bool lockScreenTitles, std::optional<ActiveRecording> activeRecording,
                                         double updatedUptime);

    // "widgets.lockScreenTitles." + the identity's storage id.
    static std::string titlesPreferenceKey(const Identity& identity);

    // A recording, paused or interrupted recording measured at or before `at` and still valid then.
    std::optional<ActiveRecording> currentRecording(TimePoint at) const;
    // The next meeting while it has not started.
    std::optional<NextMeeting> upcoming(TimePoint at) const;
    // The totals while `at` lies in their month.
    std::optional<Totals> currentTotals(TimePoint at) const;
    // The moments after `after` and before expiresAt at which what the snapshot shows changes, ascending; the
    // next local midnight of `calendar` while open items are shown.
    std::vector<TimePoint> transitionDates(TimePoint after, const HomeCalendar& calendar) const;
    // Shown only from updatedAt until expiresAt, and while the uptime that passed since updatedUptime is not
    // negative and shorter than the lifetime.
    bool isValid(TimePoint at, double uptime) const;

    bool operator==(const RecordingsWidgetSnapshot&) const = default;
};

}  // namespace orvan

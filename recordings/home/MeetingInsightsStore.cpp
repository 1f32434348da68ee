/*
 * Holds one month key and that month's figures, and loads them for the activated grant. move works
 * out a neighbouring key and hands it to select, which switches the month and then calls refresh;
 * refresh takes a ticket from the frame and applies the reply if the ticket is still current.
 * Clearing returns the month to the current one, reckoned from the frame's clock and the device's
 * zone.
 */
#include "recordings/home/MeetingInsightsStore.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "recordings/home/HomeCalendar.h"

namespace orvan {
namespace {

// The digit test comes first because from_chars would accept a minus sign and would stop quietly
// at a later letter, as in "0a". `most` is 4 or 2 here, so the value fits an int.
std::optional<int> digits(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Zero padding makes text order match month order: "2025-09" sorts before "2025-10", which
// canGoBack and canGoForward rely on.
std::string keyOf(HomeCalendar::Day day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d", day.year, day.month);
    return text;
}

}  // namespace

std::string insightsMonthKey(TimePoint time, const std::string& timezone) {
    return keyOf(HomeCalendar(timezone, "en_US_POSIX").dayOf(time));
}

std::optional<TimePoint> insightsMonthStart(const std::string& key, const std::string& timezone) {
    const std::size_t dash = key.find('-');
    if (dash == std::string::npos) return std::nullopt;
    const std::optional<int> year = digits(std::string_view(key).substr(0, dash), 4);
    const std::optional<int> month = digits(std::string_view(key).substr(dash + 1), 2);
    if (!year || !month || *month < 1 || *month > 12) return std::nullopt;
    return HomeCalendar(timezone, "en_US_POSIX").startOf({*year, *month, 1});
}

// month_ must stay the last of these members, since currentMonth already uses currentTimeZone_ and
// frame_.
MeetingInsightsStore::MeetingInsightsStore(const ServiceClient& client, Clock& clock,
                                           std::function<std::string()> currentTimeZone)
    : load_([client](std::string token, std::string month, std::string timezone) {
          return client.meetingInsights(std::move(token), std::move(month), std::move(timezone));
      }),
      currentTimeZone_(std::move(currentTimeZone)),
      frame_(clock),
      month_(currentMonth()) {}

std::string MeetingInsightsStore::currentMonth() const { return insightsMonthKey(frame_.now(), currentTimeZone_()); }

void MeetingInsightsStore::activate(AccessGrant grant, std::string token) {
    if (!frame_.keepsAccess(grant, token)) clear();
    frame_.store(std::move(grant), std::move(token));
}

void MeetingInsightsStore::clear() {
    frame_.reset();
    value_.set(std::nullopt);
    month_.set(currentMonth());
}

bool MeetingInsightsStore::canGoBack() const {
    return value_.get() && value_.get()->firstMonth && *value_.get()->firstMonth < month_.get();
}

bool MeetingInsightsStore::canGoForward() const { return month_.get() < currentMonth(); }

Task<void> MeetingInsightsStore::refresh(std::string timezone) {
    if (frame_.loading().get() || !frame_.activated()) co_return;
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    const HomeFeedFrame::Ticket ticket = frame_.start();
    Attempt<MeetingInsights> reply = co_await attempt(load_(frame_.token(), month_.get(), std::move(timezone)));
    if (!frame_.current(ticket)) co_return;
    if (reply.failure) {
        // A cancelled request is not told apart here: it shows a failure text like the others, and
        // the value stays.
        if (HomeFeedFrame::classify(reply.failure) == HomeFeedFrame::Failure::unauthorized) {
            clear();
            if (frame_.onAccessRevoked) frame_.onAccessRevoked();
        } else {
            frame_.fail(std::string(value_.get() ? refreshFailedText : loadFailedText));
        }
        co_return;
    }
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    // A month chosen meanwhile has already made the ticket stale; this catches a reply that names
    // another month than the one asked for.
    if (sameWorkspace(reply.value->workspaceID, ticket.grant.identity.workspaceID) &&
        reply.value->month == month_.get()) {
        value_.set(std::move(reply.value));
        frame_.succeed();
    } else {
        value_.set(std::nullopt);
        frame_.fail(std::string(mismatchText));
    }
}

Task<void> MeetingInsightsStore::select(std::string monthKey) {
    const std::string zone = currentTimeZone_();
    if (!insightsMonthStart(monthKey, zone)) co_return;
    if (monthKey != month_.get()) {
        // Fencing drops the running load's reply, and endLoad must come before the refresh below,
        // which returns at once while loading is set.
        frame_.fence();
        month_.set(monthKey);
        value_.set(std::nullopt);
        frame_.endLoad();
        frame_.clearError();
    }
    co_await refresh(zone);
}

Task<void> MeetingInsightsStore::move(int step) {
    if (!(step == -1 && canGoBack()) && !(step == 1 && canGoForward())) co_return;
    const std::string zone = currentTimeZone_();
    const std::optional<TimePoint> start = insightsMonthStart(month_.get(), zone);
    if (!start) co_return;
    const HomeCalendar calendar(zone, "en_US_POSIX");
    HomeCalendar::Day day = calendar.dayOf(*start);
    day.month += step;
    // From 2026-01, step -1 gives month 0, which becomes 2025-12; from 2025-12, step +1 gives
    // month 13, which becomes 2026-01.
    if (day.month == 0) day = {day.year - 1, 12, 1};
    if (day.month == 13) day = {day.year + 1, 1, 1};
    const std::optional<TimePoint> target = calendar.startOf(day);
    if (!target) co_return;
    co_await select(insightsMonthKey(*target, zone));
}

}  // namespace orvan

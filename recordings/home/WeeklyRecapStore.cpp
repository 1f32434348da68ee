/*
 * Loads one week's recap and its pages of decisions and publishes them through observables. A
 * refresh drops the old values when the scope changes, takes a ticket from the frame, awaits the
 * service and applies the reply only if the ticket is still current. Nothing is loaded before
 * activate, because refresh returns early until the frame is activated.
 */
#include "recordings/home/WeeklyRecapStore.h"

#include <charconv>
#include <set>
#include <utility>

#include "recordings/home/HomeCalendar.h"
#include "recordings/home/WeeklyRecapDelivery.h"

namespace orvan {
namespace {

// Seconds with a fractional part: "1741561200.0", "1741561200.25".
std::string secondsText(double seconds) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed).ptr;
    std::string out(text, end);
    // to_chars writes a whole value without a point.
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

WeeklyRecapStore::WeeklyRecapStore(const ServiceClient& client, Clock& clock)
    : load_([client](std::string token, std::optional<std::string> week, std::optional<std::string> after,
                     std::string timezone) {
          return client.weeklyRecap(std::move(token), std::move(week), std::move(after), std::move(timezone));
      }),
      frame_(clock) {}

std::string WeeklyRecapStore::scope(const std::optional<std::string>& week, const std::string& timezone,
                                    TimePoint now) {
    if (week) return timezone + ":" + *week;
    // Using the Monday gives a new scope once a new week starts: in Berlin, the week of 10 March
    // 2025 yields "Europe/Berlin:previous-1741561200.0".
    return timezone + ":previous-" + secondsText(toUnixSeconds(WeeklyRecapDelivery::monday(now, timezone)));
}

void WeeklyRecapStore::activate(AccessGrant grant, std::string token) {
    if (!frame_.keepsAccess(grant, token)) clear();
    frame_.store(std::move(grant), std::move(token));
}

void WeeklyRecapStore::clear() {
    frame_.reset();
    recap_.set(std::nullopt);
    next_.reset();
    decisions_.set({});
    // With no scope remembered, the next first-page refresh counts as a change of scope.
    requestedScope_.reset();
}

Task<void> WeeklyRecapStore::refresh(bool more, std::optional<std::string> week, std::string timezone) {
    if (!more) {
        const std::string wanted = scope(week, timezone, frame_.now());
        if (requestedScope_ != wanted) {
            frame_.fence();
            requestedScope_ = wanted;
            recap_.set(std::nullopt);
            decisions_.set({});
            next_.reset();
            // Ends the old scope's load; otherwise the loading check below would return before the
            // new one starts.
            frame_.endLoad();
            frame_.clearError();
        }
    }
    if (frame_.loading().get() || !frame_.activated() || (more && !next_)) co_return;
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    const HomeFeedFrame::Ticket ticket = frame_.start();
    std::optional<std::string> after;
    // The loaded recap's own week replaces the argument, so further decisions are requested for
    // that week even if the current week has moved on.
    if (more) {
        after = next_;
        if (recap_.get())
            week = HomeCalendar::dayText(HomeCalendar(timezone, "en_US_POSIX").dayOf(recap_.get()->weekStart));
    }
    Attempt<WeeklyRecap> reply = co_await attempt(load_(frame_.token(), week, after, timezone));
    // During the wait the store may have been cleared or moved to another scope; a late reply then
    // changes nothing.
    if (!frame_.current(ticket)) co_return;
    if (reply.failure) {
        if (HomeFeedFrame::classify(reply.failure) == HomeFeedFrame::Failure::unauthorized) {
            clear();
            if (frame_.onAccessRevoked) frame_.onAccessRevoked();
        } else {
            frame_.fail(std::string(recap_.get() ? refreshFailedText : loadFailedText));
        }
        co_return;
    }
    if (!frame_.inWindowNow()) {
        clear();
        co_return;
    }
    WeeklyRecap& page = *reply.value;
    if (!sameWorkspace(page.workspaceID, ticket.grant.identity.workspaceID)) {
        recap_.set(std::nullopt);
        decisions_.set({});
        next_.reset();
        frame_.fail(std::string(workspaceChangedText));
        co_return;
    }
    if (!more) {
        next_ = page.nextDecisionCursor;
        decisions_.set(page.decisions);
        // Moved last, because the cursor and the decisions are read from page first.
        recap_.set(std::move(page));
        frame_.succeed();
        co_return;
    }
    // Keeps decisions of two weeks from being joined; the loaded values and the cursor stay as
    // they were.
    if (!recap_.get() || recap_.get()->weekStart != page.weekStart) {
        frame_.fail(std::string(weekChangedText));
        co_return;
    }
    std::vector<WeeklyRecap::Decision> merged = decisions_.get();
    // Decisions already loaded keep their place and are not added again: a, b followed by a page
    // of b, c gives a, b, c.
    std::set<std::string> listed;
    for (const auto& decision : merged) listed.insert(decision.id);
    for (auto& decision : page.decisions)
        if (!listed.contains(decision.id)) merged.push_back(std::move(decision));
    decisions_.set(std::move(merged));
    next_ = page.nextDecisionCursor;
    frame_.succeed();
}

}  // namespace orvan

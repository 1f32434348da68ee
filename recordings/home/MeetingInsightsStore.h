#pragma once

// One calendar month of the account's meeting figures, and stepping between months: back to the first month
// with data, forward to the current one. A reply counts only for the month shown when it arrives. Fenced as
// every home feed store (HomeFeedFrame); a month change also raises the fence and empties the value at once.

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "recordings/home/HomeFeedFrame.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

// "yyyy-MM" of a point in time in a zone, as "en_US_POSIX" writes it; keys order as texts.
std::string insightsMonthKey(TimePoint time, const std::string& timezone);
// The start of the month's first day in the zone; none for a text that is no month key.
std::optional<TimePoint> insightsMonthStart(const std::string& key, const std::string& timezone);

class MeetingInsightsStore {
public:
    static constexpr std::string_view mismatchText =
        "Your workspace or month changed. Refresh your access before loading insights.";
    static constexpr std::string_view loadFailedText = "Insights couldn\u2019t load. Try again.";
    static constexpr std::string_view refreshFailedText =
        "Insights couldn\u2019t refresh. Showing the last loaded values.";

    // `currentTimeZone` names the device's time zone where the store reckons months itself.
    MeetingInsightsStore(const ServiceClient& client, Clock& clock, std::function<std::string()> currentTimeZone);

    void activate(AccessGrant grant, std::string token);
    void clear();
    Task<void> refresh(std::string timezone);
    Task<void> select(std::string monthKey);
    // -1: the month before (down to the first month with data); +1: the month after (up to the current one).
    Task<void> move(int step);

    bool canGoBack() const;
    bool canGoForward() const;

    const ObservableValue<std::optional<MeetingInsights>>& value() const { return value_; }
    const ObservableValue<std::string>& month() const { return month_; }
    const ObservableValue<bool>& loading() const { return frame_.loading(); }
    const ObservableValue<std::optional<std::string>>& error() const { return frame_.error(); }
    std::function<void()>& onAccessRevoked() { return frame_.onAccessRevoked; }

private:
    std::string currentMonth() const;

    std::function<Task<MeetingInsights>(std::string token, std::string month, std::string timezone)> load_;
    std::function<std::string()> currentTimeZone_;
    HomeFeedFrame frame_;
    ObservableValue<std::optional<MeetingInsights>> value_;
    ObservableValue<std::string> month_;
};

}  // namespace orvan

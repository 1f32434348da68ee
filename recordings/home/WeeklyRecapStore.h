#pragma once

// The recordings service's recap of one week: the week's counts, its days and its decisions, paged. The
// store's values belong to a scope (time zone and week, or the current week when none is named); a first-page
// refresh of another scope drops them and restarts at once. Fenced as every home feed store (HomeFeedFrame).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "recordings/home/HomeFeedFrame.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class WeeklyRecapStore {
public:
    static constexpr std::string_view workspaceChangedText =
        "Your workspace changed. Verify your access before loading your recap.";
    static constexpr std::string_view weekChangedText = "The week changed. Refresh your recap.";
    static constexpr std::string_view loadFailedText = "Your recap couldn\u2019t load. Try again.";
    static constexpr std::string_view refreshFailedText =
        "Your recap couldn\u2019t refresh. Showing the last loaded recap.";

    WeeklyRecapStore(const ServiceClient& client, Clock& clock);

    void activate(AccessGrant grant, std::string token);
    void clear();
    // The recap of `week` (the service's choice when none) with its first decisions, or the next decisions.
    Task<void> refresh(bool more, std::optional<std::string> week, std::string timezone);
    bool hasMoreDecisions() const { return next_.has_value(); }

    // "<zone>:<week>", or "<zone>:previous-<Unix seconds of this week's Monday>" without a week.
    static std::string scope(const std::optional<std::string>& week, const std::string& timezone, TimePoint now);

    const ObservableValue<std::optional<WeeklyRecap>>& recap() const { return recap_; }
    const ObservableValue<std::vector<WeeklyRecap::Decision>>& decisions() const { return decisions_; }
    const ObservableValue<bool>& loading() const { return frame_.loading(); }
    const ObservableValue<std::optional<std::string>>& error() const { return frame_.error(); }
    std::function<void()>& onAccessRevoked() { return frame_.onAccessRevoked; }

private:
    std::function<Task<WeeklyRecap>(std::string token, std::optional<std::string> week,
                                    std::optional<std::string> after, std::string timezone)>
        load_;
    HomeFeedFrame frame_;
    std::optional<std::string> next_;
    std::optional<std::string> requestedScope_;
    ObservableValue<std::optional<WeeklyRecap>> recap_;
    ObservableValue<std::vector<WeeklyRecap::Decision>> decisions_;
};

}  // namespace orvan

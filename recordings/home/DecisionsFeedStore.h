#pragma once

// The feed of decisions taken in the account's meetings, all of them or the current week's (the service
// decides the week from the time zone sent), page by page. Fenced as every home feed store (HomeFeedFrame);
// a filter change also raises the fence and restarts the feed at once.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "recordings/home/HomeFeedFrame.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class DecisionsFeedStore {
public:
    static constexpr std::string_view workspaceChangedText =
        "Your workspace changed. Verify your access before loading decisions.";
    static constexpr std::string_view loadFailedText = "Decisions couldn\u2019t load. Try again.";
    static constexpr std::string_view refreshFailedText =
        "Decisions couldn\u2019t refresh. Showing the last loaded decisions.";

    // `currentTimeZone` names the device's time zone for a filter change's reload.
    DecisionsFeedStore(const ServiceClient& client, Clock& clock, std::function<std::string()> currentTimeZone);

    void activate(AccessGrant grant, std::string token);
    void clear();
    Task<void> refresh(bool more, std::string timezone);
    Task<void> filter(bool thisWeek);
    bool hasMore() const { return next_.has_value(); }

    const ObservableValue<std::vector<DecisionsPage::Decision>>& decisions() const { return decisions_; }
    const ObservableValue<bool>& thisWeek() const { return thisWeek_; }
    const ObservableValue<bool>& loading() const { return frame_.loading(); }
    const ObservableValue<bool>& loaded() const { return loaded_; }
    const ObservableValue<std::optional<std::string>>& error() const { return frame_.error(); }
    std::function<void()>& onAccessRevoked() { return frame_.onAccessRevoked; }

private:
    std::function<Task<DecisionsPage>(std::string token, bool thisWeek, std::optional<std::string> after,
                                      std::string timezone)>
        load_;
    std::function<std::string()> currentTimeZone_;
    HomeFeedFrame frame_;
    std::optional<std::string> next_;
    ObservableValue<std::vector<DecisionsPage::Decision>> decisions_;
    ObservableValue<bool> thisWeek_{false};
    ObservableValue<bool> loaded_{false};
};

}  // namespace orvan

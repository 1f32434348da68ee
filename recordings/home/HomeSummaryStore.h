#pragma once

// The home screen's summary card: the account's totals for the month, as the recordings service computes them
// for the client's time zone. Loaded only when asked, fenced as every home feed store (HomeFeedFrame).

#include <functional>
#include <optional>
#include <string>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "recordings/home/HomeFeedFrame.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class HomeSummaryStore {
public:
    static constexpr std::string_view workspaceChangedText =
        "Your workspace changed. Refresh your access before loading totals.";
    static constexpr std::string_view loadFailedText = "Your totals couldn\u2019t load. Try again.";
    static constexpr std::string_view refreshFailedText =
        "Your totals couldn\u2019t refresh. Showing the last loaded values.";

    HomeSummaryStore(const ServiceClient& client, Clock& clock);

    void activate(AccessGrant grant, std::string token);
    void clear();
    // Tests the access window at `now` before the request and at the clock's time after it. A cancelled
    // request only ends the load, without a text.
    Task<void> refresh(std::string timezone, TimePoint now);

    const ObservableValue<std::optional<HomeSummary>>& summary() const { return summary_; }
    const ObservableValue<bool>& loading() const { return frame_.loading(); }
    const ObservableValue<std::optional<std::string>>& error() const { return frame_.error(); }
    std::function<void()>& onAccessRevoked() { return frame_.onAccessRevoked; }

private:
    std::function<Task<HomeSummary>(std::string token, std::string timezone)> load_;
    HomeFeedFrame frame_;
    ObservableValue<std::optional<HomeSummary>> summary_;
};

}  // namespace orvan

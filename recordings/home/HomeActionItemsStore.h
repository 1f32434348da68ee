#pragma once

// The home screen's action items: the account's items page by page in one of two filters, the service's
// counts and the next page's cursor, and beside them the open items the widget shows. Edits (completing,
// assigning, the owner's speaker identity, completing from a widget) name the item's version; a change the
// service did not confirm stays pending until it is sent again or dropped. Fenced as every home feed store
// (HomeFeedFrame); a confirmed edit reloads the first page, the store never patches a listed item itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Observable.h"
#include "base/async/Task.h"
#include "recordings/home/HomeFeedFrame.h"
#include "recordings/home/RecordingsWidgetSnapshot.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

class HomeActionItemsStore {
public:
    static constexpr std::string_view workspaceChangedText =
        "Your workspace changed. Verify your access before loading items.";
    static constexpr std::string_view loadFailedText = "Action items couldn\u2019t load. Try again.";
    static constexpr std::string_view refreshFailedText =
        "Action items couldn\u2019t refresh. Showing the last loaded values.";
    static constexpr std::string_view changedText = "This item changed. Review the latest version before trying again.";
    static constexpr std::string_view unconfirmedText =
        "The change couldn\u2019t be confirmed. Retry to check and save the same change.";
    static constexpr std::string_view speakerText =
        "The speaker identity change couldn\u2019t be confirmed. Review the refreshed items before trying again.";

    // Why a widget's completion did not happen; what() is the text to show.
    class WidgetChangeError : public Error {
    public:
        enum class Kind { failed, unavailable, stale };

        static WidgetChangeError failed(std::string message) { return {Kind::failed, std::move(message)}; }
        static WidgetChangeError unavailable() {
            return {Kind::unavailable, "Open Orvan and refresh your items before trying again."};
        }
        static WidgetChangeError stale() {
            return {Kind::stale, "This widget item changed. Review the latest items in Orvan."};
        }
        Kind kind() const { return kind_; }

    private:
        WidgetChangeError(Kind kind, std::string text) : Error(std::move(text)), kind_(kind) {}
        Kind kind_;
    };

    // `currentTimeZone` names the device's time zone at each page request.
    HomeActionItemsStore(const ServiceClient& client, Clock& clock, std::function<std::string()> currentTimeZone);

    void activate(AccessGrant grant, std::string token);
    void clear();

    // The first page again, or the next one; the widget's open items too.
    Task<void> refresh(bool more);
    // Empties the list and loads the first page of the new filter.
    Task<void> filter(bool mine, bool includeCompleted);

    Task<void> change(HomeActionItem item, bool assignedToMe, bool completed);
    Task<void> retryChange();
    void discardPendingChange();
    Task<void> identifySpeaker(HomeActionItem item, bool enabled);
    // Reloads the user's open items and completes the item when it is still the one the widget showed.
    Task<void> completeFromWidget(UUID id, std::int64_t expectedVersion, std::string identityStorageID);

    const ObservableValue<std::vector<HomeActionItem>>& items() const { return items_; }
    const ObservableValue<std::optional<HomeActionItemsPage::Counts>>& counts() const { return counts_; }
    const ObservableValue<std::optional<std::string>>& nextCursor() const { return nextCursor_; }
    const ObservableValue<bool>& loading() const { return frame_.loading(); }
    const ObservableValue<bool>& saving() const { return saving_; }
    const ObservableValue<std::optional<std::string>>& error() const { return frame_.error(); }
    const ObservableValue<std::optional<std::string>>& changeError() const { return changeError_; }
    const ObservableValue<bool>& mine() const { return mine_; }
    const ObservableValue<bool>& includeCompleted() const { return includeCompleted_; }
    const ObservableValue<bool>& canRetryChange() const { return canRetryChange_; }
    const ObservableValue<std::optional<RecordingsWidgetSnapshot::OpenItems>>& widgetItems() const {
        return widgetItems_;
    }
    std::function<void()>& onAccessRevoked() { return frame_.onAccessRevoked; }
    bool hasPendingChange() const { return pending_.has_value(); }

private:
    struct Pending {
        HomeActionItem item;
        bool assigned = false;
        bool completed = false;
    };

    void revoke();
    // After a failed page request of an unchanged generation.
    void failLoad(const std::exception_ptr& error);
    // The user's first page of open items, for the widget.
    Task<HomeActionItemsPage> widgetPage(std::string token);

    std::function<Task<HomeActionItemsPage>(std::string token, bool mine, bool includeCompleted,
                                            std::optional<std::string> after)>
        load_;
    std::function<Task<std::int64_t>(std::string token, HomeActionItem item, bool assigned, bool completed)> write_;
    std::function<Task<void>(std::string token, HomeActionItem item, bool enabled)> identify_;
    HomeFeedFrame frame_;
    std::optional<Pending> pending_;
    ObservableValue<std::vector<HomeActionItem>> items_;
    ObservableValue<std::optional<HomeActionItemsPage::Counts>> counts_;
    ObservableValue<std::optional<std::string>> nextCursor_;
    ObservableValue<bool> saving_{false};
    ObservableValue<std::optional<std::string>> changeError_;
    ObservableValue<bool> mine_{true};
    ObservableValue<bool> includeCompleted_{false};
    ObservableValue<bool> canRetryChange_{false};
    ObservableValue<std::optional<RecordingsWidgetSnapshot::OpenItems>> widgetItems_;
};

}  // namespace orvan

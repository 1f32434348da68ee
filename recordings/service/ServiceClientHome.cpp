/*
 * Reads the home feeds and changes single action items through the service. The reading methods
 * put their filters into a query and decode the reply straight into a page type. The changing
 * methods send JSON to the path of one item, decode a small receipt and reduce it through
 * newVersion or sameFlag to what the caller needs. No method here is itself a coroutine: the
 * request is built during the call, so an exception from building it comes out of the call and not
 * out of the await.
 */
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "recordings/service/ServiceClient.h"

namespace orvan {

namespace {

// The reply of an item change: the item's version after it.
struct VersionReceipt {
    std::int64_t version = 0;
};
void from_json(const nlohmann::json& json, VersionReceipt& receipt) {
    receipt.version = jsonRequire<std::int64_t>(json, "version");
}

// The reply of the speaker flag.
struct EnabledReceipt {
    bool enabled = false;
};
void from_json(const nlohmann::json& json, EnabledReceipt& receipt) {
    receipt.enabled = jsonRequire<bool>(json, "enabled");
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// An item has no id of its own in the path: the result's id and the step index name it together,
// as in ".../items/<ID>/2".
std::string itemPath(const HomeActionItem& item) {
    return "api/v1/home/items/" + item.resultID.uppercase() + "/" + std::to_string(item.stepIndex);
}

// Unwraps the receipt so that its type can stay private to these helpers; failures of the request
// pass through the await.
Task<std::int64_t> newVersion(Task<VersionReceipt> reply) { co_return (co_await std::move(reply)).version; }

// The service echoes the flag it holds. An echo that differs from the sent value means the change
// did not take hold, and it is reported as snapshotChanged, not as success.
Task<void> sameFlag(Task<EnabledReceipt> reply, bool sent) {
    if ((co_await std::move(reply)).enabled != sent) throw ServiceError::snapshotChanged();
}

}  // namespace

Task<DecisionsPage> ServiceClient::decisionsFeed(std::string token, bool thisWeek, std::optional<std::string> after,
                                                 std::string timezone) const {
    std::vector<QueryItem> items = {{"timezone", timezone}, {"this_week", boolText(thisWeek)}};
    // The first page is asked for by leaving the key out, not by sending an empty value.
    if (after) items.push_back({"after", *after});
    return response<DecisionsPage>(queryRequest("api/v1/home/decisions", token, items));
}

Task<HomeActionItemsPage> ServiceClient::homeActionItems(std::string token, bool mine, bool includeCompleted,
                                                         std::optional<std::string> after, std::string timezone) const {
    std::vector<QueryItem> items = {
        {"timezone", timezone}, {"mine", boolText(mine)}, {"include_completed", boolText(includeCompleted)}};
    if (after) items.push_back({"after", *after});
    return response<HomeActionItemsPage>(queryRequest("api/v1/home/items", token, items));
}

// The item is a copy and is not updated, so a caller that keeps the item must store the returned
// version itself.
Task<std::int64_t> ServiceClient::changeHomeActionItem(HomeActionItem item, bool assignedToMe, bool completed,
                                                       std::string token) const {
    // Revision and version tell the service which state the caller saw. Both flags are sent even
    // if one of them changes, so the caller must pass the current value of the other.
    const nlohmann::json body = {{"revision", item.revision},
                                 {"expected_version", item.version},
                                 {"assigned_to_me", assignedToMe},
                                 {"completed", completed}};
    return newVersion(response<VersionReceipt>(jsonRequest(itemPath(item), token, "PATCH", body)));
}

Task<void> ServiceClient::identifyHomeItemSpeaker(HomeActionItem item, bool enabled, std::string token) const {
    const nlohmann::json body = {{"revision", item.revision}, {"enabled", enabled}};
    return sameFlag(response<EnabledReceipt>(jsonRequest(itemPath(item) + "/speaker-me", token, "PUT", body)), enabled);
}

Task<HomeSummary> ServiceClient::homeSummary(std::string token, std::string timezone) const {
    return response<HomeSummary>(queryRequest("api/v1/home/summary", token, {{"timezone", timezone}}));
}

Task<MeetingInsights> ServiceClient::meetingInsights(std::string token, std::string month, std::string timezone) const {
    return response<MeetingInsights>(
        queryRequest("api/v1/home/insights", token, {{"timezone", timezone}, {"month", month}}));
}

Task<WeeklyRecap> ServiceClient::weeklyRecap(std::string token, std::optional<std::string> week,
                                             std::optional<std::string> after, std::string timezone) const {
    std::vector<QueryItem> items = {{"timezone", timezone}};
    if (week) items.push_back({"week", *week});
    if (after) {
        items.push_back({"after", *after});
        // The limit goes out just with a continuation: a request without "after" carries the
        // timezone, perhaps the week, and leaves the page size to the service.
        items.push_back({"limit", "100"});
    }
    return response<WeeklyRecap>(queryRequest("api/v1/home/recap", token, items));
}

}  // namespace orvan

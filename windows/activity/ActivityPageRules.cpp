/*
 * Holds the page's decisions as functions of their arguments, without state of their own.
 * ActivityPageModel calls them in each refresh for texts, the selected row and the sheet, and
 * again when an arrow key moves the selection.
 */
#include "windows/activity/ActivityPageRules.h"

#include <algorithm>
#include <cctype>

namespace orvan {

std::string ActivityPageRules::summary(const ActivityModel::Counts& counts) {
    std::string line;
    auto part = [&](int n, const char* what) {
        // A count of zero adds neither text nor separator: 2, 0 and 1 give "2 running · 1 needs
        // attention".
        if (n < 1) return;
        if (!line.empty()) line += " · ";
        line += std::to_string(n) + what;
    };
    part(counts.running, " running");
    part(counts.waiting, " waiting");
    part(counts.attention, " needs attention");
    return line.empty() ? kNothingRunning : line;
}

std::string ActivityPageRules::emptyCardText(ActivityModel::Filter filter) {
    if (filter == ActivityModel::Filter::all) return "Nothing here right now";
    std::string name(ActivityModel::toString(filter));
    // The cast to unsigned char matters: std::tolower is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "Nothing " + name + " here";
}

const ActivityModel::Row* ActivityPageRules::selectedRow(const std::vector<ActivityModel::Row>& visible,
                                                         const std::optional<std::string>& selected) {
    if (!selected) return nullptr;
    auto found = std::find_if(visible.begin(), visible.end(), [&](const auto& row) { return row.id == *selected; });
    return found == visible.end() ? nullptr : &*found;
}

std::optional<std::string> ActivityPageRules::moveSelection(const std::vector<ActivityModel::Row>& visible,
                                                            const std::optional<std::string>& selected, int by) {
    const auto c = static_cast<long>(visible.size());
    if (c == 0) return selected;
    // Without a visible selection the start lies just outside the list: with three rows, Up goes
    // from 3 to 2 and Down from -1 to 0.
    long i = by < 0 ? c : -1;
    if (const ActivityModel::Row* row = selectedRow(visible, selected)) i = row - visible.data();
    const long j = std::clamp(i + by, 0L, c - 1);
    return visible[static_cast<std::size_t>(j)].id;
}

std::optional<ActivityModel::ServerStop> ActivityPageRules::sheetItem(const ActivityModel& model, const UUID& window) {
    if (!model.confirming()) return std::nullopt;
    // A confirmation that names no window shows in any window.
    if (model.confirmingWindow() && *model.confirmingWindow() != window) return std::nullopt;
    return model.confirming();
}

std::string ActivityPageRules::progressValue(std::optional<double> progress) {
    if (!progress) return "";
    // The cast cuts off the fraction: 0.425 gives "42 %".
    return std::to_string(static_cast<long>(*progress * 100)) + " %";
}

}  // namespace orvan

#pragma once

// What the Activity page shows and does, apart from drawing: the summary line, the cards' empty lines, the
// selection kept as a row id and moved by the arrow keys, Return and the stop key on the selection, and in
// which window the stop confirmation opens. No Qt.

#include <optional>
#include <string>
#include <vector>

#include "windows/activity/ActivityModel.h"

namespace orvan {

struct ActivityPageRules {
    static constexpr const char* kNothingRunning = "Nothing is running";

    // "3 running · 1 needs attention"; "Nothing is running" when every count is 0.
    static std::string summary(const ActivityModel::Counts& counts);
    // "Nothing here right now" for All, else "Nothing running here", "Nothing needs attention here", ...
    static std::string emptyCardText(ActivityModel::Filter filter);
    // The first visible row with that id.
    static const ActivityModel::Row* selectedRow(const std::vector<ActivityModel::Row>& visible,
                                                 const std::optional<std::string>& selected);
    // Up (-1) and Down (+1) over the visible rows, held at the ends; from no visible selection Up picks the
    // last row and Down the first. Nothing to select: the selection stays.
    static std::optional<std::string> moveSelection(const std::vector<ActivityModel::Row>& visible,
                                                    const std::optional<std::string>& selected, int by);
    // The pending stop this window shows: the model's, when it names no window or this one.
    static std::optional<ActivityModel::ServerStop> sheetItem(const ActivityModel& model, const UUID& window);
    // The status column's accessibility value: "" without progress, else "42 %".
    static std::string progressValue(std::optional<double> progress);
    // The tag's tone: madder for a row that is not responding or needs attention, saffron otherwise.
    static bool madderTag(const ActivityModel::Row& row) {
        return row.notResponding || row.category == ActivityModel::Category::attention;
    }
};

}  // namespace orvan

/*
 * Turns a file's state into what its rows show. The status variant decides the text, tone and line
 * limit of the status line, and the two row builders flatten the items and an optional making
 * label into one list with layout flags. The functions keep no state, so the widgets and the tests
 * get the same answer for the same input.
 */
#include "chat/answers/FileCardItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvan {

FileStatusLine fileStatusLine(const FileCardItem& item) {
    if (const auto* loading = std::get_if<FileCardItem::Loading>(&item.status)) {
        // NaN has to be caught before the clamp, which would pass it on to an integer cast that is
        // undefined for it.
        if (!loading->fraction || !std::isfinite(*loading->fraction))
            return {"Downloading\xE2\x80\xA6", true, FileStatusLine::Tone::tertiary, 1};
        const double fraction = std::clamp(*loading->fraction, 0.0, 1.0);
        char percent[32];
        // Cutting instead of rounding keeps 100% for a finished download: 0.999 gives 99.9 and
        // shows 99.
        std::snprintf(percent, sizeof percent, "%lld", static_cast<long long>(std::trunc(fraction * 100)));
        return {"Downloading \xC2\xB7 " + std::string(percent) + "%", true, FileStatusLine::Tone::tertiary, 1};
    }
    if (const auto* failed = std::get_if<FileCardItem::Failed>(&item.status))
        return {failed->message, false, FileStatusLine::Tone::warning, 2};
    return {item.detail, false, FileStatusLine::Tone::tertiary, 1};
}

std::vector<std::string> threadRowButtons(const FileCardItem& item) {
    std::vector<std::string> buttons;
    if (item.preview) buttons.push_back(*item.preview);
    if (item.opensInCanvas) buttons.emplace_back("Open in canvas");
    buttons.emplace_back("Save\xE2\x80\xA6");
    return buttons;
}

std::vector<FileCardRow> threadCardRows(const std::vector<FileCardItem>& items,
                                        const std::optional<std::string>& making) {
    std::vector<FileCardRow> rows;
    // The braces fill item, makingLabel, first, compact and hairline, in that order.
    for (std::size_t i = 0; i < items.size(); ++i) rows.push_back({items[i], {}, i == 0, false, i != 0});
    if (making) rows.push_back({std::nullopt, *making, items.empty(), false, !items.empty()});
    return rows;
}

std::vector<FileCardRow> launcherFileRows(const std::vector<FileCardItem>& items,
                                          const std::optional<std::string>& making) {
    std::vector<FileCardRow> rows;
    for (const FileCardItem& item : items) rows.push_back({item, {}, false, true, false});
    if (making) rows.push_back({std::nullopt, *making, true, true, false});
    return rows;
}

}  // namespace orvan

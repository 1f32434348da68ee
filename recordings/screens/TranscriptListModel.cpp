#include "recordings/screens/TranscriptListModel.h"

#include <utility>

#include "recordings/screens/TranscriptModel.h"

namespace orvan {

TranscriptListModel::TranscriptListModel(bool showTranslation)
    : showTranslation_(showTranslation),
      rows_([](const TranscriptPassageRow& row) { return row.segment.id.uppercase(); }) {}

TranscriptPassageRow TranscriptListModel::rowOf(const ServerSegment& segment) const {
    return {.segment = segment,
            .color = TranscriptModel::speakerColor(segment, speakers_),
            .showTranslation = showTranslation_};
}

TranscriptListModel::Taken TranscriptListModel::setWindow(const TranscriptWindow* window) {
    const std::vector<TranscriptPassageRow>& shown = rows_.rows();
    const long was = hasWindow_ ? static_cast<long>(shown.size()) : -1;
    const long now = TranscriptModel::passageCount(window);
    // How many of the passages shown still stand unchanged at the start of the window's.
    std::size_t kept = 0;
    if (window && hasWindow_) {
        const std::vector<ServerSegment>& next = window->segments;
        while (kept < shown.size() && kept < next.size() && shown[kept].segment == next[kept]) ++kept;
    }
    Taken taken;
    if (seen_ && window && hasWindow_ && kept == shown.size() && kept < window->segments.size()) {
        // Passages added at the end: the rows that stand stay as they are. A new speaker comes after the ones
        // known, so no passage shown changes colour.
        TranscriptModel::extendSpeakerOrder(speakers_, window->segments, kept);
        draft_ = window->live;
        std::vector<TranscriptPassageRow> added;
        added.reserve(window->segments.size() - kept);
        for (std::size_t i = kept; i < window->segments.size(); ++i) added.push_back(rowOf(window->segments[i]));
        rows_.append(std::move(added));
        return {.shown = true, .countChanged = true};
    }
    const bool samePassages = window && hasWindow_ && kept == shown.size() && kept == window->segments.size();
    const bool changed = !window ? hasWindow_ : (!samePassages || draft_ != window->live);
    if (changed || !seen_) {
        hasWindow_ = window != nullptr;
        draft_ = window ? window->live : std::nullopt;
        if (!samePassages) {
            // The same passages keep their rows (and the speakers their order): only the draft changed.
            static const std::vector<ServerSegment> none;
            const std::vector<ServerSegment>& segments = window ? window->segments : none;
            speakers_ = TranscriptModel::speakerOrder(segments);
            setRows(segments);
        }
        taken.shown = true;
    }
    taken.countChanged = seen_ && now != was;
    seen_ = true;
    return taken;
}

void TranscriptListModel::setShowTranslation(bool show) {
    if (showTranslation_ == show) return;
    showTranslation_ = show;
    std::vector<TranscriptPassageRow> rows = rows_.rows();
    for (TranscriptPassageRow& row : rows) row.showTranslation = show;
    rows_.set(std::move(rows), rows_.keys());  // every passage shows anew
}

void TranscriptListModel::setRows(const std::vector<ServerSegment>& segments) {
    // The keys of passages that stand where they stood are kept; only the others are written.
    const std::vector<TranscriptPassageRow>& shown = rows_.rows();
    const std::vector<std::string>& shownKeys = rows_.keys();
    std::vector<TranscriptPassageRow> rows;
    std::vector<std::string> keys;
    rows.reserve(segments.size());
    keys.reserve(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        rows.push_back(rowOf(segments[i]));
        const bool stands = i < shown.size() && shown[i].segment.id == segments[i].id;
        keys.push_back(stands ? shownKeys[i] : segments[i].id.uppercase());
    }
    rows_.set(std::move(rows), std::move(keys));
}

}  // namespace orvan

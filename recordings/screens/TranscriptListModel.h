#pragma once

// TranscriptListModel: the passages a transcript list shows, kept as keyed rows, with the speakers' order and the
// live draft. It takes the transcript's window each time it may have changed and works out what did: passages
// added at the end (a live transcript) are appended without looking at the rows that stand, whatever the
// transcript's length. No Qt here. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "recordings/library/TranscriptWindow.h"
#include "recordings/service/LibraryRecords.h"
#include "ui/design/KeyedRows.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

// One passage as the list shows it: a row changes when its segment, its speaker's colour or the translation
// switch does.
struct TranscriptPassageRow {
    ServerSegment segment;
    ColorRef color;
    bool showTranslation = false;
    bool operator==(const TranscriptPassageRow&) const = default;
};

class TranscriptListModel {
public:
    explicit TranscriptListModel(bool showTranslation);

    // What a window taken changed.
    struct Taken {
        bool shown = false;         // the passages or the draft changed (or this was the first window taken)
        bool countChanged = false;  // the number of passages changed since a window taken before
    };
    // Takes what the window holds now (none: no passages). The first call sets what later calls compare with.
    Taken setWindow(const TranscriptWindow* window);
    void setShowTranslation(bool show);
    bool showTranslation() const { return showTranslation_; }

    // Keyed by the segment's id, upper-case.
    const ui::KeyedRows<TranscriptPassageRow>& rows() const { return rows_; }
    // The speakers in order of first appearance: a new one comes after those known.
    const std::vector<std::string>& speakers() const { return speakers_; }
    const std::optional<ServerLiveDraft>& draft() const { return draft_; }
    bool hasWindow() const { return hasWindow_; }

private:
    TranscriptPassageRow rowOf(const ServerSegment& segment) const;
    // Makes every row again from `segments`, keeping the keys of the passages that stand where they stood.
    void setRows(const std::vector<ServerSegment>& segments);

    bool showTranslation_;
    bool hasWindow_ = false;
    bool seen_ = false;
    std::vector<std::string> speakers_;
    std::optional<ServerLiveDraft> draft_;
    ui::KeyedRows<TranscriptPassageRow> rows_;
};

}  // namespace orvan

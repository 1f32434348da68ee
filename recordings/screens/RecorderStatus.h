#pragma once

// What the live recorder page says under the title and across the page: the status tag with its line and
// recovery actions, the banner, the upload row and the page's texts. Plain functions of the recording and
// the controller's published facts, which the page's screen model reads at each refresh.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "recordings/meeting/MeetingView.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/OrvanTone.h"

namespace orvan {

class CopyTable;

struct RecorderStatus {
    std::string pill;
    OrvanTone tone = OrvanTone::madder;
    std::optional<OrvanColor> dot;
    std::optional<std::string> line;
    std::vector<std::string> actions;
    bool operator==(const RecorderStatus&) const = default;
};

// The facts the status and the banner read besides the recording.
struct RecorderFacts {
    std::optional<TimePoint> sleptAt;
    std::optional<TimePoint> wokeAt;
    TimePoint now;
    std::optional<MeetingView::Result> laneView;
    std::optional<std::string> laneState;   // the lane status's state
    std::optional<std::string> holdStatus;  // the live checkpoint hold's status
    const CopyTable* table = nullptr;       // none: keys stand as they are
    std::string locale = "en_US";
};

struct RecorderBanner {
    std::string symbol;
    std::optional<std::string> bold;
    std::string text;
    bool tryAgain = false;  // the trailing "Try again" button
    bool operator==(const RecorderBanner&) const = default;
};

// A lane view's pill, line and banner texts through the copy table.
struct LaneTexts {
    std::string pill;
    std::optional<std::string> line;
    std::optional<std::string> banner;
};
LaneTexts laneStatusTexts(const MeetingView::Result& view, const CopyTable* table);

RecorderStatus recorderStatus(const RecordingManifest& recording, const RecorderFacts& facts);
std::optional<RecorderBanner> recorderBanner(const RecordingManifest& recording, const RecorderFacts& facts);

// "Continue offline", "Stay live", ... ; an unknown id written out word by word ("Send Later").
std::string recorderActionTitle(std::string_view action);

// The lane is offline: its state is "offline" or "off".
bool laneOffline(const std::optional<std::string>& laneState);

struct UploadRow {
    std::string symbol;
    OrvanColor symbolColor;
    std::string title;
    std::string subtitle;
    std::optional<std::string> tag;  // a saffron tag
    bool operator==(const UploadRow&) const = default;
};
UploadRow recorderUploadRow(const RecordingManifest& recording, bool laneIsOffline, double elapsedSeconds);

// What Finish does, for this recording.
std::string_view recorderExplanation(const RecordingManifest& recording, bool laneIsOffline);

// The level history: the new level appended, the last 30 kept.
void appendLevel(std::vector<double>& levels, double level);

// The trimmed new title to rename to, or none when it is empty or unchanged.
std::optional<std::string> renameTo(std::string_view current, std::string_view typed);

}  // namespace orvan

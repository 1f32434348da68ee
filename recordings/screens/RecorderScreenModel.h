#pragma once

// RecorderScreenModel: what the live recorder page shows of one recording, worked out from the recordings
// controller: the title and whether it is being renamed, the banner, the status tag with its line and recovery
// actions, the clock, the level history, the sources card's rows, the Pause button and what Finish does; and
// what the page's controls do. It follows the controller and publishes each part when it changes (the sources
// card as keyed rows), so the page touches only what changed. It holds the live transcript pane's model too.
// No Qt here. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/RunLoop.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "recordings/screens/LiveTranscriptModel.h"
#include "recordings/screens/RecorderStatus.h"
#include "recordings/store/RecordingManifest.h"
#include "ui/design/KeyedRows.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

class CopyTable;
class MainNavigation;
class CaptureControl;
class RecordingOperations;
class RecordingsShown;

// The title, or the field that renames it.
struct RecorderHeading {
    std::string title;
    bool renaming = false;
    bool operator==(const RecorderHeading&) const = default;
};

// The status tag with the line and the recovery buttons beside it.
struct RecorderStatusTag {
    RecorderStatus status;
    std::vector<std::string> actionTitles;  // the buttons of status.actions, in order
    bool pulse = false;                     // the capture records: the dot pulses
    bool operator==(const RecorderStatusTag&) const = default;
};

// The level history and whether it is live (drawn at full strength while the capture records).
struct RecorderLevels {
    std::vector<double> levels;  // the last 30, oldest first
    bool live = false;
    bool operator==(const RecorderLevels&) const = default;
};

// The clock, the Pause button and the explanation under the controls.
struct RecorderControls {
    std::string clock;
    std::string pauseTitle;
    std::string pauseSymbol;
    std::string explanation;
    bool operator==(const RecorderControls&) const = default;
};

// A row of the sources card: the microphone, the meeting audio, the upload. Its key names the row and the parts
// of its look made with it (the symbol, the tag, whether it has a subtitle), so a row whose key stays only
// changes its texts.
struct RecorderSourceRow {
    std::string kind;  // "microphone", "meetingAudio", "upload"
    std::string symbol;
    OrvanColor symbolColor = OrvanColor::textSecondary;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> tag;  // a saffron tag at the trailing edge
    bool operator==(const RecorderSourceRow&) const = default;

    std::string key() const;
};

// An entry of the More menu: a lane action, or none for going back to the recordings list.
struct RecorderMenuItem {
    std::string title;
    std::optional<std::string> laneAction;
    bool operator==(const RecorderMenuItem&) const = default;
};

class RecorderScreenModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        std::shared_ptr<CaptureControl> capture;
        std::shared_ptr<RecordingOperations> operations;  // the rename
        MainNavigation* navigation = nullptr;
        RunLoop* main = nullptr;  // where the controls' tasks run (none: the controls start nothing)
        // The status texts as they stand now (none, or none read yet: the keys show).
        std::function<const CopyTable*()> copy;
        // The name of the system's default input (none: "Microphone").
        std::function<std::optional<std::string>()> inputName;
        std::string locale = "en_US";
    };

    RecorderScreenModel(const RecordingManifest& recording, Options options);
    ~RecorderScreenModel();
    RecorderScreenModel(const RecorderScreenModel&) = delete;
    RecorderScreenModel& operator=(const RecorderScreenModel&) = delete;

    // Whether the recording was in the controller's list at a refresh: until then the parts are empty.
    bool listed() const { return listed_; }
    // What the page shows; each part tells its observers when it changes. While the recording is not in the
    // controller's list, the parts keep what they showed.
    const ObservableValue<RecorderHeading>& heading() const { return heading_; }
    const ObservableValue<std::optional<RecorderBanner>>& banner() const { return banner_; }
    const ObservableValue<RecorderStatusTag>& status() const { return status_; }
    const ObservableValue<RecorderLevels>& levels() const { return levels_; }
    const ObservableValue<RecorderControls>& controls() const { return controls_; }
    const ui::KeyedRows<RecorderSourceRow>& sources() const { return sources_; }
    // Told of each level the capture reports, before the page's parts are brought up to date for it.
    const Observable& levelReported() const { return levelReported_; }
    LiveTranscriptModel& transcript() { return transcript_; }

    // Brings every part in line with the controller now; while the page cannot be seen, only marks them behind.
    void refresh();
    // Whether the page can be seen (default yes). While it cannot, the parts wait (the levels' history goes on)
    // and are brought up to date as it can again.
    void setSeen(bool seen);

    // The controls.
    void togglePause();
    // Finishes the capture; once it is finished, the recording's page opens on its transcript.
    void finish();
    // A recovery button under the status: "retry" tries the lane again, the others go to the controller.
    void act(const std::string& action);
    // The banner's "Try again": the account is checked again.
    void tryAgain();
    void backToRecordings();
    // The More menu as it opens now: for a live recording "Go live again" when its lane is off, else "Continue
    // offline"; then "Back to Recordings". None while the recording is not listed.
    std::vector<RecorderMenuItem> moreMenu() const;
    void choose(const RecorderMenuItem& item);
    // Renaming: the field opens with the title; what was typed, trimmed, renames the recording when it is
    // neither empty nor the title it has.
    void startRename();
    void commitRename(const std::string& typed);

private:
    const RecordingManifest* shown() const;
    void start(Task<void> task);

    Options options_;
    UUID id_;
    std::vector<double> history_ = std::vector<double>(30, 0.0);
    bool renaming_ = false;
    bool listed_ = false;
    bool seen_ = true;
    bool behind_ = false;  // a refresh waited while the page could not be seen
    LiveTranscriptModel transcript_;
    ObservableValue<RecorderHeading> heading_;
    ObservableValue<std::optional<RecorderBanner>> banner_;
    ObservableValue<RecorderStatusTag> status_;
    ObservableValue<RecorderLevels> levels_;
    ObservableValue<RecorderControls> controls_;
    ui::KeyedRows<RecorderSourceRow> sources_{[](const RecorderSourceRow& row) { return row.key(); }};
    Observable levelReported_;
    std::vector<Observable::Subscription> watches_;
    std::unique_ptr<TaskScope> tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan

#pragma once

// LiveTranscriptModel: what the recorder page's live transcript pane shows of one recording, worked out from the
// recordings controller: the window of passages the list shows, the header's speakers so far, the translation
// switch and its tag, "Follow live", the offline note and the note under an empty list; and the following of the
// recording's feed while the pane is on screen. It follows the controller's library and publishes the pane's look
// when it changes; the list is told when the window may have changed. No Qt here. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/store/RecordingManifest.h"

namespace orvan {

class CopyTable;
class RecordingsShown;

struct LiveTranscriptLook {
    std::optional<std::string> speakersSoFar;  // none: hidden (no passages yet)
    bool translate = false;                    // "Show translation" shows: a passage has a translation
    bool translationOn = false;                // its "On" tag
    bool followLive = false;                   // "Follow live" shows: the list stopped following a live recording
    bool offline = false;                      // the offline note stands instead of the list
    bool showTranslation = true;               // the list shows the passages' translations
    std::optional<std::string> waiting;        // the note under an empty list; none once passages show
    bool operator==(const LiveTranscriptLook&) const = default;
};

class LiveTranscriptModel {
public:
    struct Options {
        std::shared_ptr<RecordingsShown> shown;
        RunLoop* main = nullptr;  // where the feed is followed (none: it is not)
        // The status texts as they stand now (none, or none read yet: the keys show).
        std::function<const CopyTable*()> copy;
    };

    LiveTranscriptModel(const RecordingManifest& recording, Options options);
    ~LiveTranscriptModel();
    LiveTranscriptModel(const LiveTranscriptModel&) = delete;
    LiveTranscriptModel& operator=(const LiveTranscriptModel&) = delete;

    const ObservableValue<LiveTranscriptLook>& look() const { return look_; }
    // The passages the list shows now (none: an empty list).
    const TranscriptWindow* window() const;
    // Told when the window may have changed: the list takes it again and works out itself what did.
    const Observable& windowChanged() const { return windowChanged_; }

    // The recording as it stands now (its server id may have come). Only its id, server id, offline mode and
    // live capture are read.
    void setRecording(const RecordingManifest& recording);
    // Whether the pane is on screen now; the pane tells it when it shows and hides. The feed is followed from a
    // show on, and from a server id's arrival while on screen.
    void setOnScreen(std::function<bool()> onScreen) { onScreen_ = std::move(onScreen); }
    void shown();
    void hidden();
    bool following() const { return follow_.has_value(); }

    void toggleTranslation();
    // Whether the list follows the newest passage: the person scrolling away turns it off, "Follow live" on.
    bool followsLive() const { return followLive_; }
    void setFollowsLive(bool following);

    // Brings the look and the list in line with the controller now, and logs a change of the passage count and
    // a failed read.
    void refresh();

private:
    std::optional<std::string> readerError() const;
    LiveTranscriptLook lookNow(const TranscriptWindow* window) const;
    void startFollowing();
    void stopFollowing();
    static Task<void> followOn(std::shared_ptr<RecordingsShown> model, UUID serverID);

    Options options_;
    RecordingManifest recording_;
    bool showTranslation_ = true;
    bool followLive_ = true;
    long count_ = -1;
    bool countSeen_ = false;
    std::optional<std::string> error_;
    std::function<bool()> onScreen_;
    std::optional<TaskHandle<void>> follow_;
    std::optional<UUID> followed_;
    ObservableValue<LiveTranscriptLook> look_;
    Observable windowChanged_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan

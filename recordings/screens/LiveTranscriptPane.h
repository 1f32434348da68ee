#pragma once

// The live transcript pane of the recorder page: a header with the speakers heard so far and the translation
// toggle over the transcript list, which follows the recording's feed while the pane is shown; a note instead
// for a recording made offline, and one under the list until the first passage comes.
//
// objectNames: "liveTranscript", "speakersSoFar", "showTranslation", "translationOn", "followLive",
// "offlineNote", "waitingNote"; the list's (TranscriptList.h).

#include <QWidget>

#include <memory>
#include <vector>

#include "base/Observable.h"

namespace orvan {

class DashedNote;
class LiveTranscriptModel;
class TranscriptList;
struct RecordingManifest;
struct RecordingsScreens;

namespace ui {
class OrvanButton;
class TextView;
}  // namespace ui

// Shows what its LiveTranscriptModel publishes; made over a model of its own, or over one its page holds (which
// outlives the pane).
class LiveTranscriptPane : public QWidget {
public:
    LiveTranscriptPane(RecordingsScreens& screens, const RecordingManifest& recording, QWidget* parent = nullptr);
    LiveTranscriptPane(RecordingsScreens& screens, LiveTranscriptModel& model, QWidget* parent = nullptr);
    ~LiveTranscriptPane() override;

    LiveTranscriptModel& model() { return model_; }
    // The recording as it stands now (its server id may have come).
    void setRecording(const RecordingManifest& recording);
    bool showTranslation() const;
    void toggleTranslation();
    // Whether the list follows the newest passage; "Follow live" turns it on again.
    bool followsLive() const;
    void followLive();
    TranscriptList* list() const { return list_; }
    bool following() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    LiveTranscriptPane(RecordingsScreens& screens, std::unique_ptr<LiveTranscriptModel> owned, QWidget* parent,
                       LiveTranscriptModel* model = nullptr);
    void showLook();
    void showWindow();

    std::unique_ptr<LiveTranscriptModel> owned_;
    LiveTranscriptModel& model_;
    ui::TextView* speakers_;
    ui::OrvanButton* translate_;
    QWidget* translationOn_;
    ui::OrvanButton* followButton_;
    QWidget* offlineBody_;
    QWidget* liveBody_;
    TranscriptList* list_;
    DashedNote* waiting_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan

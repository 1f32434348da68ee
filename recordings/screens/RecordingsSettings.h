#pragma once

// The Recordings pane of the settings window: the Capture card (microphone, meeting audio, audio that still
// waits here), the Translation card (live translation for new recordings, the team default when this member
// may change it), the Actions card (the account's meeting actions) and, for an admin of links or webhooks, the
// Sharing and automation card. It shows its model (RecordingsSettingsModel) and refreshes it each time it comes
// on screen.
//
// objectNames: "recordingsPane", "microphoneRow", "changeMicrophone", "meetingAudioRow", "retryUploadRow",
// "retryAll", "translationRow", "language", "translationSwitch", "saveProblem", "teamDefaultRow", "editDefault",
// "actionsCard", "action:<id>", "allActions", "newAction", "sharingCard", "publicLinksRow", "manageLinks",
// "webhooksRow", "manageWebhooks", "shortcutsRow", "integrations".

#include <QWidget>

#include <memory>
#include <vector>

#include "base/Observable.h"
#include "recordings/screens/RecordingsSettingsModel.h"

class QVBoxLayout;

namespace orvan {

namespace ui {
class OrvanCardRow;
class OrvanSelect;
class OrvanSwitch;
class TextView;
}  // namespace ui

class RecordingsSettings : public QWidget {
public:
    explicit RecordingsSettings(RecordingsSettingsModel::Services services, QWidget* parent = nullptr);
    ~RecordingsSettings() override;

    RecordingsSettingsModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showActions();
    void showSharing();

    std::unique_ptr<RecordingsSettingsModel> model_;
    bool shown_ = false;
    ui::OrvanCardRow* microphone_;
    ui::OrvanCardRow* meetingAudio_;
    QWidget* meetingAudioTrailing_ = nullptr;
    bool meetingAudioShown_ = false;
    ui::OrvanCardRow* waiting_;
    ui::OrvanCardRow* translationRow_;
    ui::OrvanSelect* language_;
    ui::OrvanSwitch* switch_;
    ui::TextView* problem_;
    QWidget* teamDefault_;
    QVBoxLayout* actionsSlot_;
    QWidget* actions_ = nullptr;
    std::vector<RecordingsSettingsModel::MeetingAction> actionsShown_;
    bool actionsMade_ = false;
    QVBoxLayout* sharingSlot_;
    QWidget* sharingCard_ = nullptr;
    std::optional<RecordingsSettingsModel::SharingStatus> sharingShown_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan

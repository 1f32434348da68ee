#pragma once

// The live recorder page: the recording's title (renamed in place), its status with recovery actions, the
// clock, the strip of recent input levels, the sources and the upload, Pause/Resume, Finish and More, and
// what Finish does; a banner across the page for offline mode or missing credit. It shows what its
// RecorderScreenModel publishes, changing only the parts that changed, and hands every control to the model.
//
// objectNames: "recorder", "recorderBanner", "bannerTryAgain", "recorderTitle", "rename", "titleField",
// "recorderStatus", "statusLine", "action:<id>", "recorderClock", "levels" (Waveform.h), "sourcesCard", "pause",
// "finish", "more", "explanation", "source:<kind>" in "sourcesCard"; the live transcript pane's
// (LiveTranscriptPane.h).

#include <QWidget>

#include <memory>
#include <vector>

#include "base/Observable.h"
#include "recordings/screens/RecorderScreenModel.h"
#include "recordings/screens/RecordingsScreens.h"

class QHBoxLayout;
class QScrollArea;
class QLineEdit;
class QVBoxLayout;

namespace orvan {

namespace ui {
class OnScreen;
class OrvanButton;
class RowStack;
class TextView;
}  // namespace ui

class Waveform;
class LiveTranscriptPane;
class RecordingsHeader;

class RecorderView : public QWidget {
public:
    RecorderView(RecordingsScreens& screens, MainNavigation& navigation, const RecordingManifest& recording,
                 QWidget* parent = nullptr);
    ~RecorderView() override;

    RecorderScreenModel& model() { return *model_; }
    void startRename();
    void commitRename();
    void finish();
    const std::vector<double>& levels() const { return model_->levels().get().levels; }

    // The left column's width beside a roomy window, and the least it gives way to beside a narrow one.
    static constexpr int kLeftWidth = 420;
    static constexpr int kLeftMinWidth = 280;
    // From this height on the column keeps its full spacing and clock.
    static constexpr int kTallHeight = 720;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitRoom();
    void holdDrawing();
    void showBanner();
    void showHeading();
    void showStatus();
    void showControls();
    void showSources(const ui::RowDiff& diff);
    void openMore();

    std::unique_ptr<RecorderScreenModel> model_;
    QVBoxLayout* bannerSlot_;
    QWidget* banner_ = nullptr;
    ui::TextView* title_;
    QWidget* renameButton_;
    QLineEdit* titleField_;
    QHBoxLayout* statusRow_;
    QWidget* statusTag_ = nullptr;
    QWidget* statusText_ = nullptr;
    ui::TextView* clock_;
    Waveform* strip_;
    QVBoxLayout* sourcesSlot_;
    ui::RowStack* sources_ = nullptr;
    QWidget* leftColumn_;
    QWidget* leftBox_;
    ui::OrvanButton* pause_;
    ui::OrvanButton* finish_;
    int finishWithHint_ = 0;
    QWidget* more_;
    ui::TextView* explanation_;
    LiveTranscriptPane* transcript_;
    std::vector<Observable::Subscription> watches_;
    ui::OnScreen* onScreen_ = nullptr;
};

}  // namespace orvan

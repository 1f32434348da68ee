#pragma once

// The new-recording sheet over the recordings section: header with its tip and close control, the two source
// cards, the options card (microphone with its live level, live translation, chat link), the title with Cancel
// and Start recording, and one outcome row (the offer to record offline, or the controller's notice). It shows
// its model (NewRecordingSheetModel) and forwards every choice to it.
//
// objectNames: "newRecordingSheet", "sheetTitle", "close", "source:microphone", "source:meeting_audio" (SourceCard.h),
// "microphoneRow", "levelMeter" (LevelMeter.h), "changeMicrophone", "translationRow", "language",
// "translationSwitch", "linkRow", "linkChat", "titleField", "cancel", "startRecording", "offerCard"
// (RecordOfflineOfferCard.h), "notice", "openSettings".

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "recordings/screens/NewRecordingSheetModel.h"
#include "recordings/screens/RecordingsScreens.h"
#include "ui/design/DropShadow.h"

class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace orvan {

namespace ui {
class OrvanButton;
class OrvanCardRow;
class OrvanSwitch;
}  // namespace ui

class LevelMeter;
class SourceCard;

class NewRecordingSheet : public QWidget {
public:
    NewRecordingSheet(RecordingsScreens& screens, MainNavigation& navigation, bool offline, QWidget* parent = nullptr);
    ~NewRecordingSheet() override;

    NewRecordingSheetModel& model() { return *model_; }
    // The menus as they would open now (the caller owns them).
    QMenu* microphoneMenu();
    QMenu* languageMenu();
    QMenu* linkMenu();
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    // The card within the widget (the rest is its shadow's room).
    QRect card() const;
    // The card's width, the least it narrows to, the least height it keeps, and the room it leaves at the edges
    // of what it is shown over.
    static constexpr int kCardWidth = 640;
    static constexpr int kMinCardWidth = 320;
    static constexpr int kMinCardHeight = 240;
    static constexpr int kEdge = 16;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showOutcome();
    QSize fittedSize() const;
    void fit();

    // Black at 60 %, blurred by 40 points, 30 points down.
    ui::DropShadow shadow_{0.6, 40, 30};
    std::unique_ptr<NewRecordingSheetModel> model_;
    bool shown_ = false;
    bool fitting_ = false;
    bool startHadFocus_ = false;  // "Start recording" had the focus when a start took it away
    QScrollArea* scroll_;
    QWidget* body_;
    SourceCard* microphoneCard_;
    SourceCard* meetingCard_;
    ui::OrvanCardRow* microphoneRow_;
    LevelMeter* meter_;
    ui::OrvanButton* language_ = nullptr;
    ui::OrvanSwitch* translationSwitch_ = nullptr;
    ui::OrvanButton* linkButton_;
    QLineEdit* titleField_;
    ui::OrvanButton* start_;
    QVBoxLayout* outcomeSlot_;
    QWidget* outcome_ = nullptr;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan

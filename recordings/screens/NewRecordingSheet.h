#pragma once

// The new-recording sheet over the recordings section: header with its tip and close control, the two source
// cards, the options card (microphone with its live level, live translation, chat link), the title with Cancel
// and Start recording, and one outcome row (the offer to record offline, or the controller's notice). It shows
// its model (NewRecordingSheetModel) and forwards every choice to it.
//
// objectNames: "newRecordingSheet", "sheetTitle", "close", "source:microphone", "source:meeting_audio",
// "microphoneRow", "levelMeter", "changeMicrophone", "translationRow", "language", "translationSwitch", "linkRow",
// "linkChat", "titleField", "cancel", "startRecording", "offerCard" (with "offer:<button title>"), "notice",
// "openSettings".

#include <QWidget>

#include <memory>
#include <optional>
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
class TextView;
}  // namespace ui

// Ten bars of fixed heights, green up to the level.
class LevelMeter : public QWidget {
public:
    explicit LevelMeter(QWidget* parent = nullptr);
    void setLevel(double level);
    double level() const { return level_; }
    // How many bars are lit at a level (bar i lights while i / 10 is below it).
    static int litBars(double level);
    // "42 %" for 0.426.
    static std::string valueText(double level);
    QSize sizeHint() const override { return {48, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
};

// One of the two source cards: selected, it is tinted indigo.
class SourceCard : public QWidget {
public:
    SourceCard(std::string value, std::string symbol, std::string title, std::optional<std::string> tag,
               std::string detail, std::optional<std::string> help, std::function<void()> choose,
               QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* symbol_;
    std::function<void()> choose_;
    bool selected_ = false;
};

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

    RecordingsScreens& screens_;
    // Black at 60 %, blurred by 40 points, 30 points down.
    ui::DropShadow shadow_{0.6, 40, 30};
    std::unique_ptr<NewRecordingSheetModel> model_;
    bool shown_ = false;
    bool fitting_ = false;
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
    std::string outcomeShown_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan

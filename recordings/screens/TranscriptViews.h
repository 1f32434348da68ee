#pragma once

// The transcript of one recording: a passage row (speaker, time, text and its first translation, with a menu to
// play it from this computer's audio, copy it or rename its speaker), the scrolling list of passages with the
// live draft line, and the live pane of the recorder page that follows the recording's feed while it is shown.
//
// objectNames: PassageView "passage:<segment id>", "speaker", "time", "passageText", "translation",
// "translationHeader", "translationText"; the rename alert "renameSpeaker" with "speakerName", "renameButton";
// TranscriptList "transcriptList", "draft"; LiveTranscriptPane "liveTranscript", "speakersSoFar",
// "showTranslation", "translationOn", "offlineNote", "waitingNote".

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/library/TranscriptWindow.h"
#include "recordings/screens/PassageActions.h"
#include "recordings/screens/RecordingsScreens.h"

class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace orvan {

class LiveTranscriptModel;

namespace ui {
class LazyList;
class OrvanButton;
class SelectableText;
class TextView;
}  // namespace ui

class PassageView : public QWidget {
public:
    PassageView(RecordingsScreens& screens, const ServerSegment& segment, const std::vector<std::string>& speakers,
                bool showTranslation, std::optional<UUID> recordingID, QWidget* parent = nullptr);

    // Shows another state of the same passage.
    void set(const ServerSegment& segment, const std::vector<std::string>& speakers, bool showTranslation);
    const ServerSegment& segment() const { return segment_; }

    // The menu as it opens now (the caller owns it).
    QMenu* makeMenu();
    // Puts the passage's text on the clipboard.
    void copyText();
    // Opens the rename alert (window-modal, opened without a nested loop); its answer sends the name.
    void askForSpeakerName();
    QDialog* renameAlert() const { return alert_; }
    // What the alert's "Rename" does with the name typed.
    void renameTo(const std::string& field);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Where the passage's text column starts: the 76-point speaker column and 12 points between.
    static constexpr int kTextColumn = 88;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place();

    PassageActions actions_;
    ServerSegment segment_;
    ui::TextView* speaker_;
    ui::TextView* time_;
    ui::SelectableText* text_;
    QWidget* translation_ = nullptr;  // made once a translation shows
    ui::TextView* translationHeader_ = nullptr;
    ui::SelectableText* translationText_ = nullptr;
    QPointer<QDialog> alert_;
};

class TranscriptList : public QWidget {
public:
    struct Options {
        bool showTranslation = false;
        bool follow = false;
        bool live = false;
        std::optional<UUID> recordingID;  // the recording on the service: passages offer Play and Rename
    };

    TranscriptList(RecordingsScreens& screens, Options options, QWidget* parent = nullptr);
    ~TranscriptList() override;

    // Shows what the window holds now (none: an empty list). The first call sets what later calls compare with.
    void setWindow(const TranscriptWindow* window);
    void setShowTranslation(bool show);
    void setFollow(bool follow) { options_.follow = follow; }
    bool follows() const { return options_.follow; }
    // While following, the person scrolling away from the newest passage turns following off, and scrolling
    // back to the end turns it on again; `changed` hears each turn.
    void onFollowChanged(std::function<void(bool following)> changed) { followChanged_ = std::move(changed); }
    // Scrolls to the newest passage (or the draft line) now.
    void scrollToNewest();

    const std::vector<std::string>& speakerOrder() const { return speakers_; }
    const std::vector<std::string>& keys() const;
    QScrollArea* scrollArea() const { return scroll_; }
    ui::LazyList* rows() const { return list_; }
    // The draft line under the passages (hidden while there is none).
    QWidget* draftRow() const { return draftRow_; }
    // The row last scrolled to, and how many scrolls were asked for (a request without a target counts too).
    const std::optional<std::string>& lastScrollTarget() const { return lastTarget_; }
    int scrollRequests() const { return scrollRequests_; }

private:
    // Brings the rows from the passages of `before` to the window's.
    void applyRows(const std::vector<ServerSegment>& before, bool sameSpeakers);
    QWidget* makeRow(std::size_t index);
    void updateRow(QWidget* row, std::size_t index);
    void showDraft();
    // The person moved the scroll bar (a wheel, a drag, a key): following follows where it went.
    void scrolledByPerson();
    bool draftShown() const;

    RecordingsScreens& screens_;
    Options options_;
    std::vector<ServerSegment> segments_;
    std::optional<ServerLiveDraft> draft_;
    bool hasWindow_ = false;
    bool seen_ = false;
    std::vector<std::string> speakers_;
    QWidget* draftRow_;
    ui::TextView* draftText_;
    bool shownTranslation_ = false;
    QScrollArea* scroll_;
    ui::LazyList* list_;
    std::optional<std::string> lastTarget_;
    int scrollRequests_ = 0;
    std::function<void(bool)> followChanged_;
    static constexpr int kBottomPadding = 14;
};

// A small note on a dashed border: a symbol and a wrapping text.
class DashedNote : public QWidget {
public:
    DashedNote(const std::string& symbol, const std::string& text, QWidget* parent = nullptr);
    void setText(const std::string& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::TextView* text_;
};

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

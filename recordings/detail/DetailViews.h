#pragma once

// The widgets of a recording's page: the delivery card and its step boxes, the stop card, the
// audio-elsewhere box, the preview and the page itself (its actions tab is RecordingActionsView.h). Each renders
// the rules of DetailModels.h from what its owner or the controller holds now and re-renders on their changes;
// the page's menus are the model's items (titleMenuItems, moreMenuItems).
//
// objectNames: "deliveryCard", "step:<label>", "stepRetry"; "stopCard", "stopTitle", "stopText",
// "stopButton:<label>"; "audioElsewhere"; "recordingPreview", "previewTitle", "previewMeta", "previewOpen",
// "previewActions", "previewChat", "chatNotice", "previewStorage", "previewLanguages"; "recordingPage",
// "pageTitle", "pageSubtitle", "tabTranscript", "tabActions", "chatAbout", "translate", "share", "more",
// "moreMenu", "moreChatAbout", "moreTranslate", "moreShare", "attentionRow", "retryTranscription",
// "transcriptSummary", "playback", "translationSwitch", "emptyTranscript", "readerError".

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "core/jobs/DeliverySteps.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/RecordingDetail.h"

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QMenu;

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanTag;
}  // namespace orvan::ui

namespace orvan {

class RecordingActionsModel;
class RecordingActionsView;
class RecordingsModel;
class OfflineRecordingCard;
struct RecorderStop;

class StepBox : public QWidget {
public:
    StepBox(const DeliveryRow& row, const CopyTable* copy, std::function<void()> retry, QWidget* parent = nullptr);
    void setRow(const DeliveryRow& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CopyTable* copy_;
    std::function<void()> retry_;
    QHBoxLayout* header_;
    QWidget* icon_ = nullptr;
    ui::TextView* label_;
    ui::TextView* detail_;
    ui::OrvanButton* retryButton_;
    std::optional<DeliveryRow> row_;
};

// The delivery card of one entry. It loads the service's facts itself, once for each server id it is shown
// with; a load made for an earlier entry or id is dropped. Until the first answer it shows what `memo` holds of the
// recording, else says the boxes the service decides are being checked; each answer goes into `memo`.
class DeliveryCardView : public QWidget {
public:
    DeliveryCardView(RecordingsModel& model, MeetingLibraryEntry entry, bool compact, const CopyTable* copy,
                     Executor& main, std::shared_ptr<DeliveryFactsMemo> memo = nullptr, QWidget* parent = nullptr);
    void setEntry(MeetingLibraryEntry entry);
    void render();
    const std::vector<DeliveryRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void load();
    Task<void> loadTask(std::uint64_t generation, UUID serverID);
    // Puts the boxes in the grid, as many to a row as the card's width gives room for.
    void placeBoxes();

    RecordingsModel& model_;
    Executor& main_;
    MeetingLibraryEntry entry_;
    bool compact_;
    const CopyTable* copy_;
    std::shared_ptr<DeliveryFactsMemo> memo_;
    MeetingLibraryEntry::State followedState_;  // the entry's state when the service's facts were last asked for
    std::optional<DeliverySteps::Server> server_;
    std::optional<UUID> loadedFor_;
    bool loading_ = false;  // the load for loadedFor_ has not answered yet
    std::uint64_t generation_ = 0;
    std::vector<DeliveryRow> rows_;
    QGridLayout* grid_;
    std::vector<StepBox*> boxes_;
    int columns_ = 0;  // of the grid as the boxes were last placed
    std::vector<Observable::Subscription> watch_;
    TaskScope tasks_;  // last
};

class StopCardView : public QWidget {
public:
    struct Actions {
        std::function<void()> newRecording;
        std::function<void()> recoverUploads;
        std::function<void()> signIn;
        // Opens the desktop's sound settings; unset where there is no such page (no button leads there).
        std::function<void()> openSoundSettings;
    };
    StopCardView(Actions actions, const CopyTable* copy, QWidget* parent = nullptr);
    void setStop(const RecorderStop& stop);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Actions actions_;
    const CopyTable* copy_;
    ui::TextView* title_;
    ui::TextView* text_;
    QHBoxLayout* buttons_;
    std::string key_;
};

class AudioElsewhereBox : public QWidget {
public:
    AudioElsewhereBox(std::function<void()> recoverUploads, const CopyTable* copy, QWidget* parent = nullptr);
    void setRecording(const std::optional<RecordingManifest>& recording);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::TextView* title_;
};

class RecordingPreview : public QWidget {
public:
    RecordingPreview(const RecordingDetailDeps& deps, MeetingLibraryEntry entry, MainNavigation& navigation,
                     QWidget* parent = nullptr);
    void render();

private:
    RecordingDetailDeps deps_;
    MeetingLibraryEntry entry_;
    MainNavigation& navigation_;
    ui::TextView* meta_;
    QHBoxLayout* metaRow_;
    ui::OrvanTag* tag_ = nullptr;
    DeliveryCardView* card_;
    ui::TextView* storage_;
    QWidget* languageRow_;
    ui::TextView* languages_;
    std::vector<Observable::Subscription> watch_;
};

class RecordingDetailView : public QWidget {
public:
    RecordingDetailView(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                        MainNavigation& navigation, QWidget* parent = nullptr);
    ~RecordingDetailView() override;
    void render();
    const PageFacts& facts() const { return facts_; }
    RecordingActionsModel& actions() { return *actions_; }
    // The title menu and the More menu as they stand now.
    void fillTitleMenu(QMenu& menu);
    void fillMoreMenu(QMenu& menu);
    // Whether the header is too narrow for its commands: Chat about this, Translate and Share are then items of
    // the More menu (the subtitle gives way before them).
    bool compactHeader() const { return compactHeader_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeader();
    bool onTranscript() const { return tab_ == MainNavigation::RecordingTab::transcript; }
    PageInputs inputs() const;
    PageMenuInputs menuInputs() const;
    void fillMenu(QMenu& menu, const std::vector<PageMenuItem>& items);
    // Gives the command for the page as `facts` stood (those a menu was made for, or the page's now).
    void give(PageCommand command, const PageFacts& facts);
    void renderHeader();
    void renderCards();
    void renderTranscript();
    void startLoad();
    Task<void> loadTask(UUID serverID);
    Task<void> retryTask(UUID serverID);
    void chatAbout();
    void rename();
    void setTab(MainNavigation::RecordingTab tab);

    RecordingDetailDeps deps_;
    UUID id_;
    MainNavigation::RecordingTab tab_;
    MainNavigation& navigation_;
    std::shared_ptr<RecordingActionsModel> actions_;
    bool showTranslation_ = false;
    std::optional<DeliverySteps::Server> server_;
    bool retrying_ = false;
    std::optional<UUID> loadedFor_;
    bool linkOffered_ = false;
    PageFacts facts_;

    QHBoxLayout* headerRow_;
    QWidget* back_;
    QWidget* more_;
    bool compactHeader_ = false;
    ui::OrvanButton* titleMenu_;
    QHBoxLayout* tagHolder_;
    ui::OrvanTag* tag_ = nullptr;
    ui::TextView* subtitle_;
    ui::OrvanButton* tabTranscript_;
    ui::OrvanButton* tabActions_;
    QWidget* commands_;
    ui::OrvanButton* chat_;
    ui::OrvanButton* translate_;
    ui::OrvanButton* share_;
    QVBoxLayout* column_;
    QWidget* banner_ = nullptr;
    ui::TextView* chatNotice_ = nullptr;  // why "Chat about this" did not open
    std::optional<UUID> bannerFor_;
    StopCardView* stop_;
    OfflineRecordingCard* offline_ = nullptr;
    QWidget* offlineBox_;
    QWidget* elsewhereBox_;
    AudioElsewhereBox* elsewhere_;
    QWidget* deliveryBox_;
    DeliveryCardView* delivery_ = nullptr;
    QWidget* attention_;
    ui::TextView* attentionText_;
    ui::OrvanButton* signIn_;
    ui::OrvanButton* retry_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    // The transcript pane.
    QWidget* pane_ = nullptr;
    ui::TextView* summary_ = nullptr;
    ui::OrvanButton* playback_ = nullptr;
    ui::OrvanButton* translation_ = nullptr;
    QWidget* list_ = nullptr;
    std::size_t listShown_ = 0;
    QWidget* empty_ = nullptr;
    ui::TextView* emptyText_ = nullptr;
    QWidget* woven_ = nullptr;
    ui::TextView* readerError_ = nullptr;
    RecordingActionsView* actionsView_ = nullptr;

    std::vector<Observable::Subscription> watch_;
    TaskScope tasks_;  // last but one
    TaskScope loads_;  // last: the load task, cancelled when the server id changes
};

}  // namespace orvan

#pragma once

// A recording's page: its header (title menu, state tag, date, the Transcript and Actions tabs, "Chat about this",
// Translate, Share and More), the cards of its state (StopCard, OfflineRecordingCard, AudioElsewhereBox,
// DeliveryCard), the attention row and the tab's body: the transcript pane, or the actions tab
// (RecordingActionsView.h). It renders its model (RecordingPageModel.h), each part when that part changes; its
// menus are the model's items (titleMenuItems, moreMenuItems).
//
// objectNames: "recordingPage", "pageTitle", "pageSubtitle", "tabTranscript", "tabActions", "chatAbout",
// "translate", "share", "more", "moreMenu", "moreChatAbout", "moreTranslate", "moreShare", "attentionRow",
// "retryTranscription", "chatNotice", "transcriptSummary", "playback", "translationSwitch", "emptyTranscript",
// "readerError".

#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "base/Observable.h"
#include "base/UUID.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/RecordingDetail.h"

class QHBoxLayout;
class QVBoxLayout;
class QMenu;

namespace orvan::ui {
class TextView;
class OrvanButton;
class OrvanTag;
}  // namespace orvan::ui

namespace orvan {

class AudioElsewhereBox;
class DeliveryCard;
class OfflineRecordingCard;
class RecordingActionsModel;
class RecordingActionsView;
class RecordingPageModel;
class StopCard;

class RecordingDetailView : public QWidget {
public:
    RecordingDetailView(const RecordingDetailDeps& deps, UUID id, MainNavigation::RecordingTab tab,
                        MainNavigation& navigation, QWidget* parent = nullptr);
    ~RecordingDetailView() override;
    RecordingPageModel& model() { return *model_; }
    const PageFacts& facts() const;
    RecordingActionsModel& actions();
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
    PageMenuInputs menuInputs() const;
    void fillMenu(QMenu& menu, const std::vector<PageMenuItem>& items);
    // Gives the command for the page as `facts` stood (those a menu was made for, or the page's now).
    void give(PageCommand command, const PageFacts& facts);
    void renderHeader();
    void renderBanner();
    void renderStop();
    void renderOffline();
    void renderElsewhere();
    void renderDelivery();
    void renderAttention();
    void renderTranscript();
    void rename();
    void setTab(MainNavigation::RecordingTab tab);

    RecordingDetailDeps deps_;
    UUID id_;
    MainNavigation::RecordingTab tab_;
    MainNavigation& navigation_;
    std::unique_ptr<RecordingPageModel> model_;
    bool linkOffered_ = false;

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
    ui::TextView* chatNotice_ = nullptr;  // why "Chat about this" did not open, or that the title didn't change
    StopCard* stop_;
    OfflineRecordingCard* offline_ = nullptr;
    QWidget* offlineBox_;
    QWidget* elsewhereBox_;
    AudioElsewhereBox* elsewhere_;
    QWidget* deliveryBox_;
    DeliveryCard* delivery_ = nullptr;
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

    std::vector<Observable::Subscription> watch_;  // last
};

}  // namespace orvan

/*
 * Builds the pane's widgets once, then shows, hides and refills them from what the model
 * publishes. Button clicks and the list's follow changes go to the model; its notifications come
 * back through showLook() for the header and notes and showWindow() for the list. Show and hide
 * events are passed on too, since the model follows the feed by them. The model is either owned
 * here or lent by the page, and past construction the code treats both alike.
 */
#include "recordings/screens/LiveTranscriptPane.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "recordings/screens/DashedNote.h"
#include "recordings/screens/LiveTranscriptModel.h"
#include "recordings/screens/RecorderTexts.h"
#include "recordings/screens/RecordingsColors.h"
#include "recordings/screens/RecordingsScreens.h"
#include "recordings/screens/TranscriptList.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;

// The model made here keeps a lambda that refers to screens, so screens has to outlive the pane.
LiveTranscriptPane::LiveTranscriptPane(RecordingsScreens& screens, const RecordingManifest& recording, QWidget* parent)
    : LiveTranscriptPane(
          screens,
          std::make_unique<LiveTranscriptModel>(
              recording,
              LiveTranscriptModel::Options{
                  .shown = screens.shown, .main = screens.main, .copy = [&screens] { return screensCopy(screens); }}),
          parent) {}

LiveTranscriptPane::LiveTranscriptPane(RecordingsScreens& screens, LiveTranscriptModel& model, QWidget* parent)
    : LiveTranscriptPane(screens, std::unique_ptr<LiveTranscriptModel>(), parent, &model) {}

// One of owned and model is set. The class declares owned_ before model_, so owned_ already holds
// the pointer when *owned_ is bound; with the two members swapped, model_ would be bound through
// an owned_ not yet set.
LiveTranscriptPane::LiveTranscriptPane(RecordingsScreens& screens, std::unique_ptr<LiveTranscriptModel> owned,
                                       QWidget* parent, LiveTranscriptModel* model)
    : QWidget(parent), owned_(std::move(owned)), model_(model ? *model : *owned_) {
    setObjectName("liveTranscript");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(44);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    row->addWidget(new ui::TextView(TranscriptTexts::liveTranscript, ui::font(13, QFont::DemiBold), C::ink, 1, header));
    row->addWidget(
        new ui::InfoTip(TranscriptTexts::aboutLiveTranscript, TranscriptTexts::liveTranscriptTip, 24, header));
    speakers_ = new ui::TextView(QString(), ui::font(13), C::inkTertiary, 1, header);
    speakers_->setObjectName("speakersSoFar");
    row->addWidget(speakers_);
    row->addStretch(1);
    translate_ = new ui::OrvanButton(TranscriptTexts::showTranslation, "translate",
                                     {.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 12}, header);
    translate_->setObjectName("showTranslation");
    connect(translate_, &QPushButton::clicked, this, [this] { toggleTranslation(); });
    row->addWidget(translate_);
    translationOn_ =
        new ui::OrvanTag({.text = TranscriptTexts::translationOn, .tone = OrvanTone::indigo, .small = true}, header);
    translationOn_->setObjectName("translationOn");
    row->addWidget(translationOn_);
    followButton_ = new ui::OrvanButton(TranscriptTexts::followLive,
                                        {.kind = OrvanButtonKind::quiet, .height = 28, .fontSize = 12}, header);
    followButton_->setObjectName("followLive");
    connect(followButton_, &QPushButton::clicked, this, [this] { followLive(); });
    row->addWidget(followButton_);
    column->addWidget(header);
    column->addWidget(new ui::Rule(C::neutral6, this));

    offlineBody_ = new QWidget(this);
    auto* offline = new QVBoxLayout(offlineBody_);
    offline->setContentsMargins(24, 0, 24, 14);
    offline->addStretch(1);
    auto* offlineNote = new DashedNote("wifi.slash", TranscriptTexts::offlineNote, offlineBody_);
    offlineNote->setObjectName("offlineNote");
    offline->addWidget(offlineNote);
    offline->addStretch(1);
    column->addWidget(offlineBody_, 1);

    liveBody_ = new QWidget(this);
    auto* live = new QVBoxLayout(liveBody_);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(0);
    list_ = new TranscriptList(screens, {.showTranslation = true, .follow = true, .live = true}, liveBody_);
    list_->onFollowChanged([this](bool following) { model_.setFollowsLive(following); });
    live->addWidget(list_, 1);
    waiting_ = new DashedNote("hourglass", "", liveBody_);
    waiting_->setObjectName("waitingNote");
    // The margins belong to a layout of the note's own, so the list still reaches the edges. Qt
    // skips a nested layout whose widgets are all hidden, so no gap stays once the note goes.
    auto* waitingRow = new QVBoxLayout;
    waitingRow->setContentsMargins(24, 0, 24, 14);
    waitingRow->addWidget(waiting_);
    live->addLayout(waitingRow);
    column->addWidget(liveBody_, 1);

    model_.setOnScreen([this] { return isVisible(); });
    watches_.push_back(model_.look().observe([this] { showLook(); }));
    watches_.push_back(model_.windowChanged().observe([this] { showWindow(); }));
    // Both run once by hand, since a lent model may have published before this pane subscribed.
    showLook();
    showWindow();
}

// A lent model lives on, so the callback that captures this pane is taken back and the model is
// told the pane is off screen. The hideEvent() override cannot do it: it is out of reach once
// QWidget's own destructor runs.
LiveTranscriptPane::~LiveTranscriptPane() {
    model_.setOnScreen(nullptr);
    model_.hidden();
}

bool LiveTranscriptPane::showTranslation() const { return model_.look().get().showTranslation; }

bool LiveTranscriptPane::followsLive() const { return model_.followsLive(); }

bool LiveTranscriptPane::following() const { return model_.following(); }

void LiveTranscriptPane::setRecording(const RecordingManifest& recording) { model_.setRecording(recording); }

void LiveTranscriptPane::followLive() {
    list_->setFollow(true);
    list_->scrollToNewest();
    model_.setFollowsLive(true);
}

void LiveTranscriptPane::toggleTranslation() { model_.toggleTranslation(); }

void LiveTranscriptPane::showLook() {
    const LiveTranscriptLook& look = model_.look().get();
    speakers_->setVisible(look.speakersSoFar.has_value());
    if (look.speakersSoFar) speakers_->setText(ui::q(*look.speakersSoFar));
    translate_->setVisible(look.translate);
    translationOn_->setVisible(look.translationOn);
    followButton_->setVisible(look.followLive);
    // Exactly one of the two bodies shows, and it takes the whole space under the header. waiting_
    // lies inside liveBody_, so the offline note hides it whatever look.waiting holds.
    offlineBody_->setVisible(look.offline);
    liveBody_->setVisible(!look.offline);
    waiting_->setVisible(look.waiting.has_value());
    if (look.waiting) waiting_->setText(*look.waiting);
}

void LiveTranscriptPane::showWindow() {
    // showLook() leaves the list alone, so a changed translation choice reaches the passages only
    // with a windowChanged() notification.
    list_->setShowTranslation(model_.look().get().showTranslation);
    list_->setWindow(model_.window());
}

// Spontaneous events are passed on as well, so where the platform reports a minimised window as
// hidden, the model hears hidden() then and shown() on the restore.
void LiveTranscriptPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.shown();
}

void LiveTranscriptPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.hidden();
}

}  // namespace orvan

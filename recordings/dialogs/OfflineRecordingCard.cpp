/*
 * Builds its widgets once and refills them on each render(), which also keeps a copy of the
 * manifest. The button handlers read that copy when pressed, so they act on the recording last
 * rendered, and the texts and button style come from offlinePageCard().
 */
#include "recordings/dialogs/OfflineRecordingCard.h"

#include <QVBoxLayout>

#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"
#include "ui/qt/Fonts.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

OfflineRecordingCard::OfflineRecordingCard(Actions actions, const CopyTable* copy, std::string locale, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), copy_(copy), locale_(std::move(locale)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* top = hrow(10);
    QFont heading = ui::font(18, QFont::Bold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.36);
    title_ = new ui::TextView({}, heading, OrvanColor::textPrimary, 1);
    top->addWidget(title_, 1);
    // The tag is made anew on each render; this holder keeps its place at the right of the title
    // meanwhile.
    tagHolder_ = new QWidget;
    tagHolder_->setLayout(hrow(0));
    top->addWidget(tagHolder_, 0, Qt::AlignTop);
    column->addLayout(top);
    facts_ = text({}, 12.5, OrvanColor::textSecondary);
    column->addWidget(facts_);
    auto* commands = hrow(6);
    // One button serves both directions: the queued flag is read at the press, from the same
    // manifest that gave the button its label, so "Remove from the queue" always unqueues. Before
    // the first render() there is no recording and a press does nothing. The actions take the id
    // by value, so one that leads back to render() may replace recording_ without changing the id
    // it was given.
    first_ = button({}, OrvanButtonKind::primary, 28, 13, [this] {
        if (!recording_) return;
        if (recording_->queuedForTranscription.value_or(false)) {
            actions_.unqueue(recording_->id);
        } else {
            actions_.queue(recording_->id);
        }
    });
    delete_ = button({}, OrvanButtonKind::quiet, 28, 13,
                     [this] {
                         if (recording_) actions_.deleteHere(recording_->id);
                     },
                     false, {.color = ColorRef(OrvanColor::madder)});
    commands->addWidget(first_);
    commands->addWidget(delete_);
    commands->addStretch(1);
    column->addLayout(commands);
    column->addWidget(text(std::string(kOfflineExplainer), 12, OrvanColor::textTertiary));
}

void OfflineRecordingCard::render(const RecordingManifest& recording, double elapsedSeconds) {
    // A copy, since the presses come after the caller's reference may be gone.
    recording_ = recording;
    const OfflinePageCard card = offlinePageCard(recording, elapsedSeconds, copy_, locale_);
    title_->setText(q(recording.title));
    // Without clearing first, each render would add another tag beside the old one.
    clearLayout(tagHolder_->layout());
    ui::OrvanTagModel tag;
    tag.text = card.tag;
    tag.tone = card.queued ? OrvanTone::saffron : OrvanTone::neutral;
    tagHolder_->layout()->addWidget(new ui::OrvanTag(tag));
    facts_->setText(q(card.facts));
    first_->setText(q(card.firstCommand));
    // Starts from the button's current style and changes only the kind, so the rest of the style
    // set in the constructor stays. Queueing is the primary look, removing from the queue the
    // secondary.
    OrvanButtonStyle style = first_->buttonStyle();
    style.kind = card.queued ? OrvanButtonKind::secondary : OrvanButtonKind::primary;
    first_->setButtonStyle(style);
    delete_->setText(q(card.deleteCommand));
}

void OfflineRecordingCard::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, 12, ui::color(OrvanColor::subtleFill, this), ui::color(OrvanColor::hairline, this));
}

}  // namespace orvan

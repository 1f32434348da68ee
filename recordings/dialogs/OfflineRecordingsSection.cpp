/*
 * Draws the home section from a finished OfflineHomeSection: the header is built once, while the
 * rows are thrown away and rebuilt on each render(). Each row joins a tag, at most one button and
 * a clickable surface, and reports presses through the actions with its recording's id. What a row
 * says is decided beforehand; only tones and dots are translated here.
 */
#include "recordings/dialogs/OfflineRecordingsSection.h"

#include <QVBoxLayout>

#include "recordings/dialogs/ClickableRow.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

namespace {

// The tone of an offline recording's tag.
OrvanTone offlineTagTone(OfflineHomeRow::Tone tone) {
    // Has no default case, so a compiler that warns about unhandled enum values can point here
    // when a tone is added; the return after it covers values outside the enum.
    switch (tone) {
        case OfflineHomeRow::Tone::neutral: return OrvanTone::neutral;
        case OfflineHomeRow::Tone::saffron: return OrvanTone::saffron;
        case OfflineHomeRow::Tone::madder: return OrvanTone::madder;
    }
    return OrvanTone::neutral;
}

}  // namespace

OfflineRecordingsSection::OfflineRecordingsSection(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = hrow(8);
    header->setContentsMargins(16, 0, 16, 0);
    header->addWidget(new ui::Eyebrow("Offline recordings · on this computer"));
    header->addStretch(1);
    count_ = text({}, 12, OrvanColor::textTertiary, 1);
    header->addWidget(count_);
    auto* headerBox = wrap(header);
    headerBox->setFixedHeight(36);
    column->addWidget(headerBox);
    // Created without a parent; addLayout() below gives it to the column, which then owns it.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column->addLayout(rows_);
}

void OfflineRecordingsSection::render(const OfflineHomeSection& section) {
    count_->setText(q(section.header));
    // Rows hold nothing that must outlive a render, so none is matched to its predecessor.
    clearLayout(rows_);
    for (const OfflineHomeRow& r : section.rows) {
        auto* trailing = hrow(8);
        ui::OrvanTagModel tag;
        tag.text = r.tag;
        tag.tone = offlineTagTone(r.tone);
        if (r.sendingDot) tag.dot = ColorRef(OrvanColor::saffron);
        tag.pulse = r.sendingDot;
        // The entry's look overrides the tone and the pulse chosen above, but its dot only if it
        // has one. For rows from offlineHomeRow() the two never mix, as a row being sent carries
        // no entry tag.
        if (r.entryTag) {
            tag.tone = r.entryTag->tone;
            if (r.entryTag->dot) tag.dot = ColorRef(*r.entryTag->dot);
            tag.pulse = r.entryTag->pulse;
        }
        trailing->addWidget(new ui::OrvanTag(tag));
        // The handlers keep this copy, because `r` refers into `section`, which may be gone by the
        // time of a click.
        const UUID id = r.id;
        // A row with Button::none, such as one being sent or waiting in the queue, shows its tag
        // alone.
        if (r.button == OfflineHomeRow::Button::queue) {
            trailing->addWidget(
                button(r.buttonTitle, OrvanButtonKind::primary, 26, 12, [this, id] { actions_.queue(id); }));
        } else if (r.button == OfflineHomeRow::Button::retry) {
            trailing->addWidget(
                button(r.buttonTitle, OrvanButtonKind::secondary, 26, 12, [this, id] { actions_.retry(id); }));
        }
        auto* line = cardRow(r.title, r.subtitle, false, wrap(trailing), std::string("mic"), 48);
        // Wraps the whole line, tag and button included, so a click on the row opens the
        // recording.
        auto* open = new ClickableRow([this, id] { actions_.open(id); });
        auto* holder = new QVBoxLayout(open);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(line);
        rows_->addWidget(open);
    }
}

}  // namespace orvan

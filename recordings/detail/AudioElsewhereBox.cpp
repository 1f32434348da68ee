/*
 * Lays out a card whose words are fixed at construction, apart from the title, which shows a
 * general text until setTitle() replaces it. The recover callback moves into the button, and the
 * copy table is read only while the box is built, so neither is kept as a member.
 */
#include "recordings/detail/AudioElsewhereBox.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/jobs/CopyTable.h"
#include "recordings/detail/DetailModels.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;
using ui::q;

AudioElsewhereBox::AudioElsewhereBox(std::function<void()> recoverUploads, const CopyTable* copy, QWidget* parent)
    : QWidget(parent) {
    setObjectName("audioElsewhere");
    auto* column = vcol(8, this);
    column->setContentsMargins(16, 14, 16, 14);
    auto* head = hrow(10);
    title_ = text(DetailTexts::thisRecording, 18, OrvanColor::textPrimary, 1, QFont::Bold);
    head->addWidget(title_, 1);
    ui::OrvanTagModel tag;
    // Without a copy table the tag shows the key itself, "badge.waiting.audio", rather than
    // nothing.
    tag.text = copy ? copy->words("badge.waiting.audio", {}) : std::string("badge.waiting.audio");
    tag.tone = OrvanTone::saffron;
    head->addWidget(new ui::OrvanTag(tag));
    column->addLayout(head);
    auto* says = hrow(8);
    says->addWidget(new ui::SymbolView("iphone", 13, OrvanColor::saffron, QSize(16, 18)), 0, Qt::AlignTop);
    says->addWidget(text(kAudioElsewhereText, 13, OrvanColor::textSecondary), 1);
    column->addLayout(says);
    // Aligned left so that the button keeps its own width instead of stretching across the column.
    column->addWidget(button(kAudioElsewhereButton, OrvanButtonKind::quiet, 28, 13, std::move(recoverUploads)), 0,
                      Qt::AlignLeft);
}

void AudioElsewhereBox::setTitle(const std::string& title) { title_->setText(q(title)); }

void AudioElsewhereBox::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

}  // namespace orvan

/*
 * Shows why a capture stopped and offers the buttons that suit the reason. The constructor makes
 * the frame with empty texts and no buttons, so setStop() has to be called before the card says
 * anything. Texts are set again at every call, but buttons are rebuilt only when the stop's key
 * changes.
 */
#include "recordings/detail/StopCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "recordings/detail/DetailModels.h"
#include "recordings/detail/DetailTexts.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Retire.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;
using ui::q;

namespace {

OrvanButtonKind buttonKind(StopButton::Kind kind) {
    switch (kind) {
        case StopButton::Kind::primary: return OrvanButtonKind::primary;
        case StopButton::Kind::secondary: return OrvanButtonKind::secondary;
        case StopButton::Kind::quiet: return OrvanButtonKind::quiet;
    }
    // Reached only by a value outside the enum, as the switch covers each kind.
    return OrvanButtonKind::secondary;
}

}  // namespace

StopCard::StopCard(Actions actions, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), copy_(copy) {
    setObjectName("stopCard");
    auto* column = vcol(8, this);
    column->setContentsMargins(14, 12, 14, 12);
    auto* head = hrow(8);
    ui::OrvanTagModel tag;
    tag.text = DetailTexts::stoppedTag;
    head->addWidget(new ui::OrvanTag(tag));
    title_ = text({}, 13, OrvanColor::textPrimary, 1, QFont::DemiBold);
    title_->setObjectName("stopTitle");
    head->addWidget(title_, 1);
    column->addLayout(head);
    text_ = text({}, 12.5, OrvanColor::textSecondary);
    text_->setObjectName("stopText");
    column->addWidget(text_);
    buttons_ = hrow(6);
    buttons_->setAlignment(Qt::AlignLeft);
    column->addLayout(buttons_);
}

void StopCard::setStop(const std::string& key, const std::map<std::string, std::string>& params) {
    title_->setText(q(stopTitle(key, params, copy_)));
    const std::string explanation = stopExplanation(key, params, copy_);
    text_->setText(q(explanation));
    // Some stops may have only a title; the empty line is then hidden rather than leaving a gap
    // above the buttons.
    text_->setVisible(!explanation.empty());
    // The parameters can change under the same key, so the texts above are set before this return.
    // The buttons depend only on the key and on the actions fixed at construction, so they can
    // stay.
    if (key == key_) return;
    key_ = key;
    ui::retireAll(buttons_);
    // The flag says whether the card was given a way to open the sound settings, so the choice of
    // buttons can take it into account.
    for (const StopButton& b : stopButtons(key, static_cast<bool>(actions_.openSoundSettings))) {
        // Each button gets its own copy of the chosen callback and does not refer back to
        // actions_.
        std::function<void()> action;
        switch (b.action) {
            case StopButton::Action::newRecording: action = actions_.newRecording; break;
            case StopButton::Action::retryUpload: action = actions_.retryUpload; break;
            case StopButton::Action::signIn: action = actions_.signIn; break;
            case StopButton::Action::openSoundSettings: action = actions_.openSoundSettings; break;
        }
        auto* view = button(b.label, buttonKind(b.kind), 26, 12, action);
        view->setObjectName(q("stopButton:" + b.label));
        buttons_->addWidget(view);
    }
}

void StopCard::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

}  // namespace orvan

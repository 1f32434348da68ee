/*
 * Builds the widgets once, in the constructor, and afterwards changes only their texts,
 * visibility, switch position and enabled state. Control runs in a circle: a handler calls the
 * model, the model's changed() signal calls render(), and render() copies the model's state back
 * into the widgets. The handlers therefore write no request state into the view themselves. The
 * model is held by reference and must outlive the view.
 */
#include "recordings/dialogs/TranslateDialogView.h"

#include <QVBoxLayout>

#include "base/LocaleTexts.h"
#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/DialogTitle.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "recordings/dialogs/TranslateDialogModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/InfoTip.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanSelect.h"
#include "ui/design/OrvanSwitch.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

TranslateDialogView::TranslateDialogView(TranslateDialogModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 10, 40, 50);  // room for the frame's shadow
    auto* frame = new DialogFrame(520);
    outer->addWidget(frame);
    frame->addPiece(new DialogTitle("Translate this recording",
                                    "Originals stay unchanged. Translations appear under each finalized passage.",
                                    [this] { model_.cancel(); }));

    auto* card = new ui::OrvanCard;
    // The list is built by the callback when the menu asks for it, and a choice's handler reads
    // translate_ when it runs. That is why the handler may name a button which the constructor
    // assigns further down.
    menu_ = new ui::OrvanSelect(englishLanguageName(model_.target()), [this] {
        std::vector<std::optional<ui::OrvanSelect::Choice>> choices;
        for (const std::string& code : TranslateDialogModel::targetLanguages()) {
            // Plain items: the menu's label names the language chosen.
            choices.push_back(ui::OrvanSelect::Choice{englishLanguageName(code), false, true,
                                                      [this, code] {
                                                          model_.setTarget(code);
                                                          // The language chosen, translating is the next step:
                                                          // Return presses it (not the title's ×).
                                                          translate_->setFocus(Qt::OtherFocusReason);
                                                      }});
        }
        return choices;
    });
    card->addRow(cardRow("Translate to", std::nullopt, true, menu_));
    auto* scopeTag = new ui::OrvanTag(ui::OrvanTagModel{"Whole transcript"});
    auto* scopeRow = cardRow("Scope", std::string("Finalized passages"), false, scopeTag);
    // Kept because the subtitle written above is a starting text; render() replaces it with the
    // model's scope text.
    scope_ = scopeRow->subtitleView();
    card->addRow(scopeRow);
    card->addRow(
        cardRow("Model", std::string("Automatic · charged to your workspace\u2019s Orvan Account"), false, nullptr));
    makeDefault_ = toggle("Make default", [this](bool on) { model_.setMakeDefault(on); });
    auto* defaultRow =
        cardRow({}, std::string("You only · team defaults are in Settings \u2192 Recordings"), false, makeDefault_);
    // The row starts with an empty title, which render() fills from the model.
    makeDefaultTitle_ = defaultRow->titleView();
    card->addRow(defaultRow);
    frame->addPiece(card);

    error_ = text({}, 12, OrvanColor::madder);
    frame->addPiece(error_);

    auto* footer = hrow(8);
    footer->addWidget(text("Live translation during a recording is set when you start it; this translates what "
                           "is already recorded.",
                           12, OrvanColor::textTertiary),
                      1);
    auto* cancel = button("Cancel", OrvanButtonKind::quiet, 28, 13, [this] { model_.cancel(); });
    footer->addWidget(cancel);
    translate_ = button("Translate", OrvanButtonKind::primary, 28, 13, [this] { model_.translate(); });
    translate_->setSymbol("translate");
    footer->addWidget(translate_);
    frame->addPiece(footer);
    // Qt gives no keyboard focus to a disabled button, so Cancel takes it while the model cannot
    // translate. The choice is made when the callback runs, after render() has set the button's
    // state.
    focusWhenShown(*this, [this, cancel]() -> QWidget* { return translate_->isEnabled() ? translate_ : cancel; });

    // The subscription is stored in a member so that it lasts as long as the view whose `this` it
    // captures. The first render() comes last because it dereferences the widget pointers set
    // above.
    changed_ = model_.changed().observe([this] { render(); });
    render();
}

void TranslateDialogView::render() {
    menu_->setLabel(englishLanguageName(model_.target()));
    scope_->setText(q(model_.scopeText()));
    makeDefaultTitle_->setText(q(model_.makeDefaultTitle()));
    // The switch's handler writes to the model, while this goes from the model to the switch,
    // hence the quiet setter.
    setOnQuietly(makeDefault_, model_.makeDefault());
    error_->setText(q(model_.error().value_or("")));
    // With no error the text is emptied and the line hidden, so an earlier failure does not
    // linger.
    error_->setVisible(model_.error().has_value());
    translate_->setEnabled(model_.canTranslate());
}

}  // namespace orvan

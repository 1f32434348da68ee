/*
 * Draws the retry-upload dialog from its model and passes its buttons back to it. The constructor
 * builds the fixed parts once, while render() replaces the card of rows whenever the published
 * view differs from what is shown. No button changes the panel directly: each calls the model, and
 * the panel redraws when the model publishes. The count label and the "Retry all" button outlive
 * the cards, so render() must keep them intact.
 */
#include "recordings/dialogs/RecoverUploadsPanel.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "recordings/dialogs/DeleteFromComputer.h"
#include "recordings/dialogs/DialogFrame.h"
#include "recordings/dialogs/DialogTexts.h"
#include "recordings/dialogs/ImportAudioModel.h"
#include "recordings/dialogs/OfflineCards.h"
#include "recordings/dialogs/ShareRecordingModel.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/OrvanSegments.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/design/ViewKit.h"

namespace orvan {

using namespace ui::kit;
using ui::q;

RecoverUploadsPanel::RecoverUploadsPanel(RecoverUploadsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // The size is fixed, so a long list scrolls between the bar and the footer instead of making
    // the dialog grow.
    setFixedSize(620, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = hrow(8);
    bar->setContentsMargins(18, 0, 10, 0);
    bar->addWidget(text("Retry upload", 15, OrvanColor::textPrimary, 1, QFont::DemiBold), 1);
    bar->addWidget(text(model_.accountLine(), 12, OrvanColor::textSecondary, 1));
    auto* close = new ui::OrvanIconButton("xmark", "Close", 28, std::nullopt, [this] { model_.close(); });
    bar->addWidget(close);
    auto* barBox = wrap(bar);
    barBox->setFixedHeight(52);
    column->addWidget(barBox);
    column->addWidget(new ui::Rule(OrvanColor::hairline));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The viewport and its content leave their background unfilled so that the panel painted in
    // paintEvent shows through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(12);
    inner->addWidget(
        text("Audio that was saved on this computer but has not reached the server yet. Retry sends "
             "only what is missing; nothing is lost if it fails, and a part sent again never "
             "creates a second recording.",
             13, OrvanColor::textTertiary));
    // Holds the card's place between the introduction and the note, so render() can add a new card
    // without knowing its position in the column.
    cardHolder_ = new QVBoxLayout;
    cardHolder_->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(cardHolder_);
    // Made once and moved from card to card. It belongs to no layout until the first render() puts
    // it in a card's header.
    count_ = text({}, 12, OrvanColor::textSecondary, 1);
    auto* note = hrow(8);
    note->setContentsMargins(12, 10, 12, 10);
    note->addWidget(new ui::SymbolView("laptopcomputer", 12, OrvanColor::textSecondary, 16), 0, Qt::AlignTop);
    note->addWidget(text("Audio waits on the computer it was recorded on. Another computer or the web shows the "
                         "recording as \u201cAudio on another device\u201d until this one sends it. Quitting Orvan "
                         "keeps the audio; signing out keeps it too, tied to this account.",
                         12, OrvanColor::textTertiary),
                    1);
    inner->addWidget(wrap(note));
    inner->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    column->addWidget(scroll, 1);
    column->addWidget(new ui::Rule(OrvanColor::hairline));

    auto* footer = hrow(8);
    footer->setContentsMargins(16, 0, 16, 0);
    status_ = text({}, 12, OrvanColor::textSecondary, 1);
    footer->addWidget(status_, 1);
    footer->addWidget(button("Check again", OrvanButtonKind::quiet, 28, 13, [this] { model_.checkAgain(); }));
    retryAll_ = button("Retry all", OrvanButtonKind::primary, 28, 13, [this] { model_.retryAll(); });
    footer->addWidget(retryAll_);
    auto* footerBox = wrap(footer);
    footerBox->setFixedHeight(48);
    column->addWidget(footerBox);
    addDialogShadow(*this, 0.5, 30, 24);
    // The widget is chosen by a callback so that it reflects the button's state at that time. Qt
    // gives no focus to a disabled button, so with an empty list, or while audio is being sent,
    // the close button takes it.
    focusWhenShown(*this, [this, close]() -> QWidget* {
        if (retryAll_->isEnabled()) return retryAll_;
        return close;
    });
    const auto showStatus = [this] { status_->setText(q(model_.statusLine().get())); };
    // Observing covers later changes; the direct calls below fill in the first status and the
    // first card. They come last because render() uses the count label, the card holder and the
    // "Retry all" button.
    watches_.push_back(model_.statusLine().observe(showStatus));
    watches_.push_back(model_.view().observe([this] { render(); }));
    showStatus();
    render();
}

void RecoverUploadsPanel::render() {
    const RecoverUploadsView& view = model_.view().get();
    // Set before the early return because sending can start or stop while the rows and the count
    // line stay the same; then this button is all that changes.
    retryAll_->setEnabled(view.retryAllEnabled);
    // Skipping an unchanged list keeps the row buttons alive, with their focus. The first call has
    // no card and always builds one. The count line is compared separately because the size in it
    // can change while the rows stay equal.
    if (card_ && view.rows == rows_ && count_->text() == q(view.countLine)) return;
    rows_ = view.rows;
    if (card_) {
        // Qt deletes children with their parent, so the label must leave the old card before that
        // card goes, or `count_` would dangle.
        count_->setParent(nullptr);
        // Deletion waits for the event loop, so a row button stays valid until its click handler
        // has returned, even if that click led to this redraw.
        card_->deleteLater();
    }
    card_ = new ui::OrvanCard;
    auto* header = hrow(0);
    header->setContentsMargins(16, 10, 16, 6);
    header->addWidget(text("Waiting on this computer", 13, OrvanColor::textPrimary, 1, QFont::DemiBold), 1);
    count_->setText(q(view.countLine));
    header->addWidget(count_);
    card_->addRow(wrap(header));
    // The list can also become empty while the dialog is open, when the last waiting audio has
    // become durable; the card then says so instead of showing only its header.
    if (rows_.empty()) {
        card_->addRow(cardRow("Nothing waits on this computer",
                              std::string("Every recording's audio has reached your account."), false, nullptr,
                              std::nullopt, 44, OrvanColor::textTertiary));
    }
    for (const WaitingRow& r : rows_) {
        auto* trailing = hrow(8);
        ui::OrvanTagModel tag;
        tag.text = r.tag;
        tag.tone = r.tagStopped ? OrvanTone::madder : OrvanTone::saffron;
        trailing->addWidget(new ui::OrvanTag(tag));
        // The handlers run long after this loop, and `r` refers to an element of `rows_` that a
        // later render() replaces, so they capture a copy of the id.
        const UUID id = r.id;
        switch (r.control) {
            // Only the recording being captured has no control, so this note stands where the
            // other rows have a button.
            case WaitingRow::Control::none:
                trailing->addWidget(text("sends itself when online", 12, OrvanColor::textSecondary, 1));
                break;
            case WaitingRow::Control::upload:
                trailing->addWidget(
                    button("Upload", OrvanButtonKind::secondary, 26, 12, [this, id] { model_.upload(id); }));
                break;
            case WaitingRow::Control::retry:
                trailing->addWidget(
                    button("Retry upload", OrvanButtonKind::secondary, 26, 12, [this, id] { model_.retry(id); }));
                break;
        }
        card_->addRow(
            cardRow(r.title, r.subtitle, false, wrap(trailing), std::string("mic"), 48, OrvanColor::textTertiary));
    }
    // The card is added once it is complete, in the place the previous one had.
    cardHolder_->addWidget(card_);
}

void RecoverUploadsPanel::paintEvent(QPaintEvent*) {
    // The colours are looked up for this widget at each paint and not stored, so a repaint picks
    // up a changed palette.
    paintDialogPanel(*this, 14, ui::color(OrvanColor::panel, this), ui::color(OrvanColor::rule, this));
}

}  // namespace orvan

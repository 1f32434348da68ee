/*
 * Lays out an offer as a card: a symbol beside the title, an optional device line and the
 * explanation, with a row of buttons below. Everything is built once in the constructor from the
 * offer passed in, which is not kept, so a changed offer needs a new card. Afterwards only act_ is
 * used, when a button is clicked.
 */
#include "recordings/screens/RecordOfflineOfferCard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;

RecordOfflineOfferCard::RecordOfflineOfferCard(const OfflineOfferCard& card,
                                               std::function<void(OfflineOfferCard::Action)> act, QWidget* parent)
    : ui::OrvanCard(parent), act_(std::move(act)) {
    setObjectName("offerCard");
    // Made without a parent and filled first; addRow() at the end puts it into the card.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    // Aligned to the top, so the symbol stays level with the title however tall the words grow.
    top->addWidget(new ui::SymbolView(ui::q(card.symbol), 14, C::saffronInk, QSize(18, 18), content), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    auto* offerTitle = new ui::TextView(ui::q(card.title), ui::font(13, QFont::DemiBold), C::ink, 1, content);
    offerTitle->setObjectName("offerTitle");
    words->addWidget(offerTitle);
    if (card.deviceLine) {
        auto* device = new ui::TextView(ui::q(*card.deviceLine), ui::font(12), C::inkSecondary, 1, content);
        device->setObjectName("offerDevice");
        words->addWidget(device);
    }
    words->addWidget(new ui::TextView(ui::q(card.explanation), ui::font(12), C::inkSecondary, 0, content));
    top->addLayout(words, 1);
    col->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    for (const OfflineOfferCard::Button& b : card.buttons) {
        auto* button = new ui::OrvanButton(
            ui::q(b.title),
            {.kind = b.record ? OrvanButtonKind::record : OrvanButtonKind::secondary, .height = 28, .fontSize = 13},
            content);
        button->setObjectName(ui::q("offer:" + b.title));
        // Copied for the handler: b refers into the caller's offer, which may be gone by the time
        // of a click.
        const OfflineOfferCard::Action action = b.action;
        connect(button, &QPushButton::clicked, this, [this, action] {
            // An empty function is allowed; the buttons then do nothing.
            if (act_) act_(action);
        });
        buttons->addWidget(button);
    }
    col->addLayout(buttons);
    addRow(content);
}

}  // namespace orvan

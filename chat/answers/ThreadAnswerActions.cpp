/*
 * Builds the row of actions under an answer. Copy and share are made once in the constructor,
 * while regenerate and insert are built by `setOffers` when first offered and from then on only
 * shown or hidden. The button callbacks read `options_` at the time of the press, so the row keeps
 * its own copy of the options. Positions in the layout count on the stretch that the constructor
 * adds.
 */
#include "chat/answers/ThreadAnswerActions.h"

#include <QHBoxLayout>

#include "chat/answers/BoundPopover.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadIconButton.h"
#include "chat/answers/ThreadTexts.h"
#include "ui/design/Indicators.h"
#include "ui/design/Rule.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

ThreadAnswerActions::ThreadAnswerActions(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("answerActions"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    copy_ = new ThreadIconButton(
        QString::fromUtf8(ThreadTexts::copyAnswer),
        [this] {
            if (options_.copy) options_.copy();
        },
        QStringLiteral("doc.on.doc"), this);
    copy_->setObjectName(QStringLiteral("copy"));
    row->addWidget(copy_);
    if (options_.shareable) {
        // Starts without an action because the popover needs the button as its anchor first;
        // `setAction` follows once both exist.
        share_ = new ThreadIconButton(
            QString::fromUtf8(ThreadTexts::shareAnswer), {},
            {{QStringLiteral("square.and.arrow.up"), 13}, {QStringLiteral("chevron.down"), 8}}, this);
        share_->setObjectName(QStringLiteral("share"));
        sharePopover_ = std::make_unique<BoundPopover>(share_, options_.sharePopover, [this](bool shown) {
            if (options_.sharingChanged) options_.sharingChanged(shown);
        });
        share_->setAction([this] {
            if (options_.share) options_.share(share_);
            else sharePopover_->request(true);  // sets, never toggles
        });
        row->addWidget(share_);
    }
    row->addStretch(1);
    // Must come after the stretch is added, since `setOffers` inserts in front of the row's last
    // item.
    setOffers(options_.regenerateOffered, options_.insertTitle);
}

// Defined here, where `BoundPopover` is a complete type; the header only declares it, and
// `unique_ptr` needs the full type to delete it.
ThreadAnswerActions::~ThreadAnswerActions() = default;

void ThreadAnswerActions::setOffers(bool regenerate, std::optional<QString> insertTitle) {
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Made when first offered, before the stretch at the row's end.
    if (regenerate && options_.regenerate && !regenerate_) {
        // The callback calls `options_.regenerate` unchecked, which holds because the button is
        // built only when that action exists.
        regenerate_ = new ThreadIconButton(
            QString::fromUtf8(ThreadTexts::regenerate), [this] { options_.regenerate(); },
            QStringLiteral("arrow.clockwise"), this);
        regenerate_->setObjectName(QStringLiteral("regenerate"));
        // Placed by its left neighbour rather than from the end, so it lands before the divider
        // even if insert was offered earlier. With share the index is 2, without it 1.
        row->insertWidget(row->indexOf(share_ ? share_ : copy_) + 1, regenerate_);
    }
    if (regenerate_) regenerate_->setVisible(regenerate && options_.regenerate);

    // Needs both a title and an action; with either one absent, the button and its divider stay
    // unbuilt or are hidden.
    const bool insert = insertTitle && options_.insert;
    if (insert && !insert_) {
        divider_ = new QWidget(this);
        auto* dividerLayout = new QHBoxLayout(divider_);
        dividerLayout->setContentsMargins(6, 0, 6, 0);
        auto* line = new ui::Rule(ThreadColor::hairlineStrong, divider_, Qt::Vertical);
        line->setFixedSize(1, 16);
        dividerLayout->addWidget(line);
        // `count() - 1` is the stretch's index. With copy, share and regenerate present the
        // divider goes in at 3, and the insert button, added after it, at 4.
        row->insertWidget(row->count() - 1, divider_);

        insert_ = new RowButton([this] { options_.insert(); }, this);
        insert_->setObjectName(QStringLiteral("insert"));
        insert_->setFixedHeight(28);
        insert_->row()->setContentsMargins(10, 0, 10, 0);
        insert_->row()->setSpacing(6);
        insert_->add(new ui::SymbolView(QStringLiteral("character.cursor.ibeam"), 12, ThreadColor::text,
                                        ui::symbolBoxSize(12), insert_));
        insertText_ = insert_->add(new ui::TextView({}, ui::font(13, QFont::Medium), ThreadColor::text, 1, insert_));
        // A command the person left without keys shows no key cap.
        if (!options_.insertKey.isEmpty()) insert_->add(new ui::Kbd(options_.insertKey, false, insert_));
        row->insertWidget(row->count() - 1, insert_);
    }
    if (insert_) {
        // The title is refreshed on every offer, so it can change in place. When the offer ends
        // there is no title to read, and the hidden button keeps the old one.
        if (insert) {
            insert_->setAccessibleName(*insertTitle);
            insertText_->setText(*insertTitle);
        }
        divider_->setVisible(insert);
        insert_->setVisible(insert);
    }
}

bool ThreadAnswerActions::sharing() const { return sharePopover_ && sharePopover_->shown(); }
void ThreadAnswerActions::setSharing(bool sharing) {
    // Without a share button there is no popover and the call does nothing.
    if (sharePopover_) sharePopover_->set(sharing);
}
QWidget* ThreadAnswerActions::sharePopover() const { return sharePopover_ ? sharePopover_->popover() : nullptr; }

}  // namespace orvan

/*
 * Lays the header out once, in the constructor, from the options; a part that was not asked for
 * leaves its pointer null, and the methods for sharing test for that. The title menu and the
 * "More" button both go through openMenu, which has the creator fill a new menu at each press.
 * Whether the share popover is open is known to the BoundPopover alone, and the header passes
 * questions and changes on to it.
 */
#include "chat/answers/ThreadHeader.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "chat/answers/BoundPopover.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadIconButton.h"
#include "ui/design/Indicators.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

ThreadHeader::ThreadHeader(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("threadHeader"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the hairline that paintEvent draws in the last
    // pixel row.
    row->setContentsMargins(20, 0, 12, 1);
    row->setSpacing(4);

    title_ = new ui::TextView(options_.title, ui::font(13, QFont::DemiBold), ThreadColor::text, 1, this);
    title_->setObjectName(QStringLiteral("title"));
    if (options_.hasMenu) {
        // The button's label starts 8 points in: the bar's own leading padding is 8 less, so the title text
        // starts at the bar's content edge.
        titleMenu_ = new RowButton({}, this);
        titleMenu_->setObjectName(QStringLiteral("titleMenu"));
        titleMenu_->setAccessibleName(QStringLiteral("Rename or pin this chat"));
        titleMenu_->setAccessibleDescription(options_.title);
        titleMenu_->setFixedHeight(28);
        // Maximum lets the button shrink for a long title but not grow past its natural width, so
        // empty space beside a short title is not clickable.
        titleMenu_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        titleMenu_->row()->setContentsMargins(8, 0, 6, 0);
        titleMenu_->row()->setSpacing(4);
        titleMenu_->add(title_, 1);
        titleMenu_->add(new ui::SymbolView(QStringLiteral("chevron.down"), 9, ThreadColor::textSecondary,
                                           ui::symbolBoxSize(9), titleMenu_));
        titleMenu_->setAction([this] { openMenu(titleMenu_); });
        // 12 here and 8 inside the button make 20, the same start as a title without a menu.
        row->setContentsMargins(20 - 8, 0, 12, 1);
        row->addWidget(titleMenu_, 1);
    } else {
        // With no button around it the title speaks for itself, as a heading; in the other branch
        // the button carries the title as its description.
        title_->setAccessibleName(options_.title);
        title_->setAccessibleDescription(QStringLiteral("heading"));
        row->addWidget(title_, 1);
    }
    row->addSpacing(8);
    row->addStretch(0);
    if (options_.context) {
        auto* context = new ui::TextView(*options_.context, ui::font(12), ThreadColor::textSecondary, 1, this);
        context->setObjectName(QStringLiteral("context"));
        context->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        row->addWidget(context);
        row->addSpacing(6);
    }
    if (options_.canShare) {
        share_ =
            new ThreadIconButton(QStringLiteral("Share this chat"), {}, QStringLiteral("square.and.arrow.up"), this);
        share_->setObjectName(QStringLiteral("share"));
        sharePopover_ = std::make_unique<BoundPopover>(share_, options_.sharePopover, [this](bool shown) {
            if (options_.sharingChanged) options_.sharingChanged(shown);
        });
        // Set last because the pieces depend on each other: the action uses the popover, and the
        // popover needs the button as its anchor.
        share_->setAction([this] { sharePopover_->request(true); });  // sets, never toggles
        row->addWidget(share_);
    }
    if (options_.hasMenu) {
        more_ = new RowButton({}, this);
        more_->setObjectName(QStringLiteral("more"));
        more_->setAccessibleName(QStringLiteral("More"));
        more_->setFixedSize(28, 28);
        more_->add(new ui::SymbolView(QStringLiteral("ellipsis"), 13, ThreadColor::icon, QSize(28, 28), more_));
        more_->setAction([this] { openMenu(more_); });
        row->addWidget(more_);
    }
}

// Defined here because the header only forward-declares BoundPopover, and unique_ptr needs the
// full type to delete it.
ThreadHeader::~ThreadHeader() = default;

bool ThreadHeader::sharing() const { return sharePopover_ && sharePopover_->shown(); }

QWidget* ThreadHeader::sharePopover() const { return sharePopover_ ? sharePopover_->popover() : nullptr; }

// Does nothing when the chat can't be shared.
void ThreadHeader::setSharing(bool sharing) {
    if (sharePopover_) sharePopover_->set(sharing);
}

// The caller owns the result; it is empty when the options have no menu function.
std::unique_ptr<QMenu> ThreadHeader::buildMenu() const {
    auto menu = std::make_unique<QMenu>();
    if (options_.menu) options_.menu(menu.get());
    return menu;
}

// popup returns at once, so the menu must outlive this call: it lives on the heap and deletes
// itself when closed. It opens at the anchor's bottom left corner.
void ThreadHeader::openMenu(QWidget* anchor) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (options_.menu) options_.menu(menu);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void ThreadHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, barHeight - 1, width(), 1), ui::color(ThreadColor::hairline, this));
}

}  // namespace orvan

#include "chat/answers/ThreadAnswerActions.h"

#include <QHBoxLayout>

#include "chat/answers/BoundPopover.h"
#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "chat/answers/ThreadIconButton.h"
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
        QStringLiteral("Copy answer"),
        [this] {
            if (options_.copy) options_.copy();
        },
        QStringLiteral("doc.on.doc"), this);
    copy_->setObjectName(QStringLiteral("copy"));
    row->addWidget(copy_);
    share_ =
        new ThreadIconButton(QStringLiteral("Share answer"), {},
                             {{QStringLiteral("square.and.arrow.up"), 13}, {QStringLiteral("chevron.down"), 8}}, this);
    share_->setObjectName(QStringLiteral("share"));
    sharePopover_ = std::make_unique<BoundPopover>(share_, options_.sharePopover, [this](bool shown) {
        if (options_.sharingChanged) options_.sharingChanged(shown);
    });
    share_->setAction([this] { sharePopover_->request(true); });  // sets, never toggles
    row->addWidget(share_);
    if (options_.regenerate) {
        regenerate_ = new ThreadIconButton(
            QStringLiteral("Regenerate"), [this] { options_.regenerate(); }, QStringLiteral("arrow.clockwise"), this);
        regenerate_->setObjectName(QStringLiteral("regenerate"));
        row->addWidget(regenerate_);
    }
    if (options_.insertTitle && options_.insert) {
        divider_ = new QWidget(this);
        auto* dividerLayout = new QHBoxLayout(divider_);
        dividerLayout->setContentsMargins(6, 0, 6, 0);
        auto* line = new ui::Rule(ThreadColor::hairlineStrong, divider_, Qt::Vertical);
        line->setFixedSize(1, 16);
        dividerLayout->addWidget(line);
        row->addWidget(divider_);

        insert_ = new RowButton([this] { options_.insert(); }, this);
        insert_->setObjectName(QStringLiteral("insert"));
        insert_->setAccessibleName(*options_.insertTitle);
        insert_->setFixedHeight(28);
        insert_->row()->setContentsMargins(10, 0, 10, 0);
        insert_->row()->setSpacing(6);
        insert_->add(new ui::SymbolView(QStringLiteral("character.cursor.ibeam"), 12, ThreadColor::text,
                                        ui::symbolBoxSize(12), insert_));
        insert_->add(
            new ui::TextView(*options_.insertTitle, ui::font(13, QFont::Medium), ThreadColor::text, 1, insert_));
        insert_->add(new ui::Kbd(options_.insertKey, false, insert_));
        row->addWidget(insert_);
    }
    row->addStretch(1);
}

ThreadAnswerActions::~ThreadAnswerActions() = default;

bool ThreadAnswerActions::sharing() const { return sharePopover_->shown(); }
void ThreadAnswerActions::setSharing(bool sharing) { sharePopover_->set(sharing); }
QWidget* ThreadAnswerActions::sharePopover() const { return sharePopover_->popover(); }

}  // namespace orvan

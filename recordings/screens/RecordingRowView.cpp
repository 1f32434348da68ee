/*
 * Builds the widgets of a row once and refills them through setContent, which the constructor also
 * uses for the first content. The state tag is the exception: applyTag replaces the whole widget
 * when one of its four values differs. content_ holds what is shown, and paintEvent reads the
 * preview flag from it. Left clicks, Return or Enter and the context menu go out through the two
 * callbacks, either of which may be empty.
 */
#include "recordings/screens/RecordingRowView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "recordings/screens/RecordingAvatar.h"
#include "recordings/screens/RecordingsColors.h"
#include "ui/design/Indicators.h"
#include "ui/design/MenuLook.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;
using ui::OrvanTag;
using ui::OrvanTagModel;

namespace {

QString idText(const UUID& id) { return ui::q(id.uppercase()); }

OrvanTagModel tagModel(const RecordingRowView::Content& c) {
    OrvanTagModel model;
    model.text = c.tagText;
    model.tone = c.tagTone;
    if (c.tagDot) model.dot = ColorRef(*c.tagDot);
    model.pulse = c.tagPulse;
    return model;
}

}  // namespace

RecordingRowView::RecordingRowView(Content content, std::function<void(bool)> clicked,
                                   std::function<void(QMenu&)> fillMenu, QWidget* parent)
    : QWidget(parent), clicked_(std::move(clicked)), fillMenu_(std::move(fillMenu)) {
    setFixedHeight(56);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 0, 12, 0);
    row_->setSpacing(12);
    avatar_ = new RecordingAvatar(this);
    row_->addWidget(avatar_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = new ui::TextView(QString(), ui::font(13, QFont::DemiBold), C::ink, 1, this);
    title_->setObjectName("rowTitle");
    subtitle_ = new ui::TextView(QString(), ui::font(12), C::inkTertiary, 1, this);
    // The stretches above and below keep the two lines together at mid-height of the row.
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    row_->addLayout(texts, 1);
    auto* dateBox = new QWidget(this);
    dateBox->setObjectName("rowDate");
    // The fixed width gives the date the same room in each row, and the stretch inside pushes the
    // text to the right edge.
    dateBox->setFixedWidth(70);
    auto* dateRow = new QHBoxLayout(dateBox);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addStretch(1);
    date_ = new ui::TextView(QString(), ui::font(12), C::inkTertiary, 1, dateBox);
    dateRow->addWidget(date_);
    row_->addWidget(dateBox);
    // Comes last because setContent writes to the avatar and the text views and inserts the tag
    // into the finished row.
    setContent(std::move(content));
}

void RecordingRowView::setContent(Content content) {
    // Both comparisons must run before content_ is overwritten. The test for a missing tag_ makes
    // the first call create a tag even if the new values equal those of a default Content.
    const bool tagChanged = !tag_ || content.tagText != content_.tagText || content.tagTone != content_.tagTone ||
                            content.tagDot != content_.tagDot || content.tagPulse != content_.tagPulse;
    const bool previewChanged = content.previewed != content_.previewed;
    content_ = std::move(content);
    setObjectName("row:" + idText(content_.entry.id()));
    avatar_->set(ui::q(content_.initials), content_.avatar);
    title_->setText(ui::q(content_.entry.title));
    subtitle_->setText(ui::q(content_.subtitle));
    date_->setText(ui::q(content_.dateText));
    if (tagChanged) applyTag();
    if (previewChanged) update();
}

void RecordingRowView::applyTag() {
    auto* tag = new OrvanTag(tagModel(content_), this);
    tag->setObjectName("stateTag");
    if (tag_) {
        // replaceWidget returns the old layout item, which the caller owns, so it is deleted here.
        // The old tag widget is not part of that item and is released separately by deleteLater.
        delete row_->replaceWidget(tag_, tag);
        tag_->deleteLater();
    } else {
        // The avatar is item 0 and the text column item 1, so index 2 puts the tag in front of the
        // date box.
        row_->insertWidget(2, tag);
    }
    tag_ = tag;
}

void RecordingRowView::paintEvent(QPaintEvent*) {
    if (!content_.previewed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(), {.fill = ui::color(C::neutral11, this), .radius = 10});
}

void RecordingRowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked_) clicked_(false);
    // The base handler ignores the press, which lets it travel on to the parent widget.
    QWidget::mousePressEvent(event);
}

// Qt delivers the first press of a double-click as an ordinary press, so the callback gets false
// and then true. The base handler is left out because it calls mousePressEvent, which would report
// a further single click.
void RecordingRowView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked_) clicked_(true);
}

void RecordingRowView::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the one on the keypad. Other keys, and these two when there is no callback, go
    // to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && clicked_) {
        clicked_(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecordingRowView::contextMenuEvent(QContextMenuEvent* event) {
    if (!fillMenu_) return;
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    // popup() returns at once, so the menu has to outlive this function and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu_(*menu);
    // A menu that is never shown never closes, so an empty one is deleted by hand.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

}  // namespace orvan

/*
 * Builds and paints one selectable card and reports a choice by mouse or keyboard through one
 * callback. Input only runs that callback; the card looks chosen once setSelected is called from
 * outside. That call stores the flag, recolours the symbol at once and schedules a repaint, in
 * which paintEvent picks fill and outline from the same flag.
 */
#include "recordings/screens/SourceCard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;

SourceCard::SourceCard(std::string value, std::string symbol, std::string title, std::optional<std::string> tag,
                       std::string detail, std::optional<std::string> help, std::function<void()> choose,
                       QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)) {
    setObjectName(ui::q("source:" + value));
    setAccessibleName(ui::q(title));
    setFocusPolicy(Qt::StrongFocus);
    ui::FocusRing::follow(this, 10);
    setCursor(Qt::PointingHandCursor);
    if (help) setToolTip(ui::q(*help));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // Starts in the unselected colour, in step with selected_ being false: setSelected returns
    // early for a value already held, so it would not set this colour.
    symbol_ = new ui::SymbolView(ui::q(symbol), 14, C::inkSecondary, QSize(18, 18), this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(new ui::TextView(ui::q(title), ui::font(13, QFont::DemiBold), C::ink, 1, this));
    if (tag) titleRow->addWidget(new ui::OrvanTag({.text = *tag, .small = true}, this));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(new ui::TextView(ui::q(detail), ui::font(12), C::inkSecondary, 0, this));
    row->addLayout(column, 1);
}

void SourceCard::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    static_cast<ui::SymbolView*>(symbol_)->setColor(selected ? ColorRef(C::indigoInk) : ColorRef(C::inkSecondary));
    // The state is otherwise shown by colour alone, so it is also given in words to assistive
    // technology.
    setAccessibleDescription(selected ? "Selected" : "");
    update();
}

void SourceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(selected_ ? ColorRef(C::indigoWash) : ColorRef(C::neutral6), this),
                  .line = ui::color(selected_ ? C::indigoLine() : ColorRef(C::neutral12), this),
                  .radius = 10,
                  .inset = 0.5});
}

void SourceCard::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the rect test lets a person drag off the card to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && choose_) choose_();
}

void SourceCard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && choose_) {
        choose_();
        return;
    }
    // Other keys go to QWidget, which leaves them unaccepted so that they can reach the parent.
    QWidget::keyPressEvent(event);
}

}  // namespace orvan

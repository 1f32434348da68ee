/*
 * Lays out two lines of text in a bar of fixed height and paints a thin rule above them.
 */
#include "ui/design/FooterBar.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {

FooterBar::FooterBar(const QString& leading, const QString& trailing, QWidget* parent) : QWidget(parent) {
    setFixedHeight(38);
    auto* row = new QHBoxLayout(this);
    // The top margin of 1 keeps the texts off the rule that paintEvent draws in the first row.
    row->setContentsMargins(20, 1, 20, 0);
    row->setSpacing(16);
    text_ = new TextView(leading, ui::font(12), OrvanColor::textTertiary, 1);
    text_->setObjectName(QStringLiteral("footer"));
    // Stretch 1 against 0 gives this text all spare width, which pushes the other to the trailing
    // edge.
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(new TextView(trailing, ui::font(12), OrvanColor::textTertiary, 1), 0, Qt::AlignVCenter);
}

void FooterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), color(OrvanColor::subtleFill, this));
}

}  // namespace orvan::ui

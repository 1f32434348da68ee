/*
 * Lays out a symbol and a text in a row and paints a filled, dashed box behind them. The widget
 * paints the box itself, so the layout's margins are what keep the children off the border.
 */
#include "recordings/screens/DashedNote.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;

DashedNote::DashedNote(const std::string& symbol, const std::string& text, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    row->addWidget(new ui::SymbolView(ui::q(symbol), 13, C::inkTertiary, QSize(16, 16), this), 0, Qt::AlignVCenter);
    // Kept for setText and text; as a child of this widget it is deleted by Qt, so no delete is
    // needed here.
    text_ = new ui::TextView(ui::q(text), ui::font(13), C::inkSecondary, 0, this);
    row->addWidget(text_, 1);
}

void DashedNote::setText(const std::string& text) { text_->setText(ui::q(text)); }

QString DashedNote::text() const { return text_->text(); }

void DashedNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colours are looked up for this widget at each paint, not stored.
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(C::neutral6, this),
                  .line = ui::color(C::neutral12, this),
                  .radius = 10,
                  .inset = 0.5,
                  .dashes = {4, 3}});
}

}  // namespace orvan

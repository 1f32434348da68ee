/*
 * Draws a rounded chip holding a symbol and one line of text, and sizes itself to fit them. New
 * content triggers both a new layout and a repaint. Measuring and painting share the same font and
 * spacing constants, so a change to one must be made in the other or the text no longer fits.
 */
#include "launcher/panel/views/ContextChipView.h"

#include <QPainter>

#include <cmath>

#include "launcher/panel/items/LauncherChrome.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

constexpr double kLeading = 7;
constexpr double kTrailing = 9;
constexpr double kGap = 5;
constexpr double kSymbolPoints = 12;

QFont chipFont() { return ui::font(12, QFont::Medium); }

}  // namespace

ContextChipView::ContextChipView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contextChip"));
    // Fixed in both directions, so a layout neither stretches the chip nor squeezes its text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ContextChipView::setContent(ContextChipContent content) {
    if (content == content_) return;
    content_ = std::move(content);
    setAccessibleName(QString::fromStdString(content_.text));
    // A repaint alone would keep the old width; this makes the layout ask for sizeHint() again.
    updateGeometry();
    update();
}

QSize ContextChipView::sizeHint() const {
    const double text = QFontMetricsF(chipFont()).horizontalAdvance(QString::fromStdString(content_.text));
    const double width = kLeading + ui::symbolBoxSize(kSymbolPoints) + kGap + text + kTrailing;
    // Rounded up, as cutting off the fraction would leave the text short of room: 80.2 becomes 81.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(kHeight)};
}

void ContextChipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = ui::color(LauncherColors::indigo, this);
    // Multiplying keeps whatever transparency the colour already has.
    border.setAlphaF(border.alphaF() * PanelColors::indigoHalfOpacity);
    ui::paintBox(painter, rect(),
                 {.fill = ui::color(PanelColors::indigoWash, this), .line = border, .radius = 7, .inset = 0.5});
    const double symbol = ui::symbolBoxSize(kSymbolPoints);
    const QColor ink = ui::color(LauncherColors::ink, this);
    ui::drawSymbol(painter, content_.symbol, QRectF(kLeading, (height() - symbol) / 2, symbol, symbol), kSymbolPoints,
                   ink);
    painter.setFont(chipFont());
    painter.setPen(ink);
    const QRectF textBox(kLeading + symbol + kGap, 0, width() - kLeading - symbol - kGap - kTrailing + 1, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(content_.text));
}

}  // namespace orvan

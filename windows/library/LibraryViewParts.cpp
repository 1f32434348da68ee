/*
 * Draws the rounded panel and the bold-led text that the library's views share. Both keep a
 * palette reference rather than a finished colour and look it up against the widget: the panel at
 * each paint, the text when it is shown or its palette or style changes.
 */
#include "windows/library/LibraryViewParts.h"

#include <QEvent>
#include <QPainter>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/qt/Fonts.h"

namespace orvan {

RoundedPanel::RoundedPanel(ColorRef fill, std::optional<ColorRef> line, double radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), line_(std::move(line)), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor fill = ui::color(fill_, this);
    const std::optional<QColor> line = line_ ? std::optional<QColor>(ui::color(*line_, this)) : std::nullopt;
    const auto drawPanel = [&](const QRect& box) {
        ui::paintBox(painter, box, {.fill = fill, .line = line, .radius = radius_, .inset = 0.5});
    };
    // A tall card (a thousand rows) is drawn in pieces (ui::cardPieces), each edge as the shape has it: the fill at
    // half cover under the line.
    const std::optional<ui::CardPieces> pieces = line ? ui::cardPieces(size(), radius_) : std::nullopt;
    // Without a line, or when cardPieces gives no pieces, the whole panel is drawn as one box.
    if (!pieces) {
        drawPanel(rect());
        return;
    }
    for (const QRect& inside : pieces->inside) painter.fillRect(inside, fill);
    QColor halfFill = fill;
    halfFill.setAlphaF(fill.alphaF() / 2);
    for (const QRect& edge : pieces->edges) {
        // The half-strength fill goes under the line; in the other order it would tint the line.
        painter.fillRect(edge, halfFill);
        painter.fillRect(edge, *line);
    }
    for (const QRect& square : pieces->corners) {
        painter.save();
        // The clip confines the rounded drawing to this corner's square, and restore lifts it
        // before the next one.
        painter.setClipRect(square);
        drawPanel(ui::cornerCard(size(), square));
        painter.restore();
    }
}

LeadText::LeadText(double points, ColorRef color, QWidget* parent) : QLabel(parent), color_(std::move(color)) {
    setFont(ui::font(points));
    setTextFormat(Qt::RichText);  // only the bold lead is markup: setParts escapes both parts
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// No space is put between the parts, so the caller supplies it. The unescaped text is the
// accessible name, so no tags or entities are read out.
void LeadText::setParts(const std::string& lead, const std::string& rest) {
    plain_ = ui::q(lead + rest);
    setText("<b>" + ui::q(lead).toHtmlEscaped() + "</b>" + ui::q(rest).toHtmlEscaped());
    setAccessibleName(plain_);
}

void LeadText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) applyColor();
}

void LeadText::showEvent(QShowEvent* event) {
    applyColor();
    QLabel::showEvent(event);
}

void LeadText::applyColor() {
    const QColor wanted = ui::color(color_, this);
    // setPalette raises another PaletteChange, which calls this again; stopping once the colour
    // matches ends that loop.
    if (palette().color(QPalette::WindowText) == wanted) return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, wanted);
    setPalette(p);
}

}  // namespace orvan

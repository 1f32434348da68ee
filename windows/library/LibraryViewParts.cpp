#include "windows/library/LibraryViewParts.h"

#include <QEvent>
#include <QPainter>

#include "ui/design/PaletteQt.h"
#include "ui/design/Strings.h"
#include "ui/qt/Fonts.h"

namespace orvan {

RoundedPanel::RoundedPanel(ColorRef fill, std::optional<ColorRef> line, double radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), line_(std::move(line)), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(line_ ? QPen(ui::color(*line_, this), 1) : Qt::NoPen);
    painter.setBrush(ui::color(fill_, this));
    painter.drawRoundedRect(box, radius_, radius_);
}

LeadText::LeadText(double points, ColorRef color, QWidget* parent) : QLabel(parent), color_(std::move(color)) {
    setFont(ui::font(points));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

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
    if (palette().color(QPalette::WindowText) == wanted) return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, wanted);
    setPalette(p);
}

}  // namespace orvan

/*
 * Both widgets measure their text with their own font for the size hint and paint it themselves in
 * a palette colour looked up at paint time. The label cuts its text to the width it gets; the
 * button adds a hover fill.
 */
#include "launcher/tools/ToolWidgets.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

ToolLabel::ToolLabel(const QString& text, const QFont& font, ColorRef color, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), alignment_(alignment) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToolLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // A new text changes the width hint, so the layout must ask again; a new colour needs a
    // repaint alone.
    updateGeometry();
    update();
}

void ToolLabel::setColor(ColorRef color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QSize ToolLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounds up and adds a spare pixel, so that the text is not elided at its hinted width: an
    // advance of 41.2 gives 43.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))) + 1,
                 static_cast<int>(std::ceil(metrics.height())));
}

// A minimum width of 0 lets a layout squeeze the label; paintEvent then elides the text.
QSize ToolLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void ToolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ui::color(color_, this));
    const QFontMetricsF metrics(font());
    painter.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter),
                     metrics.elidedText(text_, Qt::ElideRight, width()));
}

ToolTextButton::ToolTextButton(const QString& text, const QFont& font, ColorRef color, std::function<void()> action,
                               QWidget* parent)
    : ui::OrvanPlainButton(8, parent), color_(color) {
    setText(text);
    setFont(font);
    setAccessibleName(text);
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

QSize ToolTextButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The text is centred, so the extra 16 and 10 leave 8 pixels on either side and 5 above and
    // below.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 16,
                 static_cast<int>(std::ceil(metrics.height())) + 10);
}

void ToolTextButton::paintLook(QPainter& painter) {
    // A disabled button gets no hover fill, even under the pointer.
    if (isHovered() && isEnabled()) {
        ui::paintBox(painter, rect(), {.fill = ui::color(OrvanColor::hairline, this), .radius = 8, .inset = 0.5});
    }
    painter.setPen(ui::color(color_, this));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace orvan

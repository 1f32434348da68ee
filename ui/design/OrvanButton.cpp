#include "ui/design/OrvanButton.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/design/FocusRing.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

}  // namespace

OrvanButton::OrvanButton(const QString& text, OrvanButtonStyle style, QWidget* parent)
    : QPushButton(text, parent), style_(std::move(style)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::follow(this, OrvanButtonStyle::cornerRadius);
    applyStyle();
}

void OrvanButton::setButtonStyle(const OrvanButtonStyle& style) {
    style_ = style;
    applyStyle();
}

void OrvanButton::applyStyle() {
    setFont(ui::font(style_.fontSize, QFont::Medium));
    const int height = static_cast<int>(std::lround(style_.height));
    setFixedHeight(height);
    setSizePolicy(style_.fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QSize OrvanButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    double width = 2 * OrvanButtonStyle::horizontalPadding + metrics.horizontalAdvance(text());
    if (style_.showsRecordDot()) width += OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::lround(style_.height))};
}

QSize OrvanButton::minimumSizeHint() const { return sizeHint(); }

bool OrvanButton::hitButton(const QPoint& pos) const {
    return roundedRect(QRectF(rect()), OrvanButtonStyle::cornerRadius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void OrvanButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QPushButton::enterEvent(event);
}

void OrvanButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void OrvanButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(OrvanButtonStyle::opacity(isEnabled(), isDown()));
    const OrvanButtonStyle::Colors colors = style_.colors(hover_);
    const double radius = OrvanButtonStyle::cornerRadius;

    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(colors.background, this));
    painter.drawRoundedRect(box, radius, radius);
    // A 1-point border inside the edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(colors.border, this), 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    // The content, centred: the record dot, then the label on one line.
    const QFontMetricsF metrics(font());
    const double dot = style_.showsRecordDot() ? OrvanButtonStyle::recordDotSize + OrvanButtonStyle::spacing : 0;
    const double room = std::max(0.0, box.width() - 2 * OrvanButtonStyle::horizontalPadding - dot);
    const QString label = metrics.elidedText(text(), Qt::ElideRight, room);
    const double contentWidth = dot + metrics.horizontalAdvance(label);
    double x = box.center().x() - contentWidth / 2;
    if (style_.showsRecordDot()) {
        const double d = OrvanButtonStyle::recordDotSize;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, box.center().y() - d / 2, d, d));
        x += dot;
    }
    painter.setPen(color(colors.label, this));
    painter.setFont(font());
    const double baseline = box.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    painter.drawText(QPointF(x, baseline), label);
}

OrvanPlainButton::OrvanPlainButton(double radius, QWidget* parent) : QPushButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    FocusRing::follow(this, radius);
}

void OrvanPlainButton::paintLook(QPainter&) {}

void OrvanPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(OrvanPlainButtonStyle::opacity(isEnabled(), isDown()));
    paintLook(painter);
}

void OrvanPlainButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QPushButton::enterEvent(event);
}

void OrvanPlainButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QPushButton::leaveEvent(event);
}

}  // namespace orvan::ui

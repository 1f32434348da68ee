#include "launcher/tools/MarkupRender.h"

#include <cmath>
#include <numbers>

#include <algorithm>

#include <QBuffer>
#include <QColorSpace>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

constexpr double kDotsPerMeterAt72 = 72 / 0.0254;  // a point is a pixel

QPointF toQt(MarkupPoint p) { return {p.x, p.y}; }

void dot(QPainter& painter, QPointF at, double diameter, const QColor& color) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(at, diameter / 2, diameter / 2);
}

}  // namespace

void drawMark(QPainter& painter, const Markup::Shape& shape, double width, double height) {
    if (shape.points.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double l = Markup::lineWidth(width, height);
    const QColor color = ui::toQColor(shape.color);
    QPen pen(color, l, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF a = toQt(shape.points.front());
    const QPointF b = toQt(shape.points.back());
    const QRectF r(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                   QSizeF(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));

    switch (shape.tool) {
        case Markup::Tool::arrow: {
            if (a == b) {
                dot(painter, a, l, color);
            } else {
                painter.drawLine(a, b);
            }
            const double phi = std::atan2(b.y() - a.y(), b.x() - a.x());
            const double head = 4.5 * l;
            const double side = std::numbers::pi / 7;
            QPainterPath triangle;
            triangle.setFillRule(Qt::WindingFill);
            triangle.moveTo(b);
            triangle.lineTo(b - head * QPointF(std::cos(phi - side), std::sin(phi - side)));
            triangle.lineTo(b - head * QPointF(std::cos(phi + side), std::sin(phi + side)));
            triangle.closeSubpath();
            painter.fillPath(triangle, color);
            break;
        }
        case Markup::Tool::rectangle: {
            const QRectF inset = r.adjusted(l / 2, l / 2, -l / 2, -l / 2);
            if (inset.width() > 0 && inset.height() > 0) painter.drawRect(inset);
            break;
        }
        case Markup::Tool::highlight: {
            if (r.width() > 0 && r.height() > 0) {
                QColor wash = color;
                wash.setAlphaF(0.35f * color.alphaF());
                painter.fillRect(r, wash);
            }
            break;
        }
        case Markup::Tool::pen: {
            const bool still =
                std::all_of(shape.points.begin(), shape.points.end(), [&](MarkupPoint p) { return toQt(p) == a; });
            if (still) {
                dot(painter, a, l, color);
                break;
            }
            QPainterPath path(a);
            for (std::size_t i = 1; i < shape.points.size(); ++i) path.lineTo(toQt(shape.points[i]));
            painter.drawPath(path);
            break;
        }
        case Markup::Tool::text: {
            QFont font = ui::font(12);
            font.setPointSizeF(Markup::textSize(width, height));
            painter.setFont(font);
            const QFontMetricsF metrics(font, painter.device());
            painter.drawText(QPointF(a.x(), a.y() + metrics.ascent()), QString::fromStdString(shape.text));
            break;
        }
    }
    painter.restore();
}

std::optional<QImage> renderMarkup(const QImage& picture, const std::vector<Markup::Shape>& shapes) {
    QImage output(picture.size(), QImage::Format_RGBA8888_Premultiplied);
    if (output.isNull()) return std::nullopt;
    output.setColorSpace(QColorSpace::SRgb);
    output.setDotsPerMeterX(static_cast<int>(std::lround(kDotsPerMeterAt72)));
    output.setDotsPerMeterY(static_cast<int>(std::lround(kDotsPerMeterAt72)));
    output.fill(Qt::transparent);
    QPainter painter(&output);
    if (!painter.isActive()) return std::nullopt;
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size())), picture);
    for (const Markup::Shape& shape : shapes) drawMark(painter, shape, picture.width(), picture.height());
    painter.end();
    return output;
}

Bytes markupPNG(const QImage& picture, const std::vector<Markup::Shape>& shapes) {
    std::optional<QImage> rendered;
    if (!shapes.empty()) rendered = renderMarkup(picture, shapes);
    const QImage& image = rendered ? *rendered : picture;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return {};
    return Bytes(png.begin(), png.end());
}

}  // namespace orvan

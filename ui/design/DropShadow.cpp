#include "ui/design/DropShadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvan::ui {

namespace {

// The blur is worked out at a quarter of the size (it is smooth, so it scales up without showing it).
constexpr int kScale = 4;

// One pass of a box blur of `radius` over a row or column of alpha values (clamped at the ends).
void boxPass(std::vector<int>& line, int radius, std::vector<int>& scratch) {
    const int n = static_cast<int>(line.size());
    if (n == 0 || radius <= 0) return;
    scratch.assign(line.begin(), line.end());
    const int width = 2 * radius + 1;
    long sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += scratch[std::clamp(i, 0, n - 1)];
    for (int i = 0; i < n; ++i) {
        line[i] = static_cast<int>(sum / width);
        sum += scratch[std::min(i + radius + 1, n - 1)] - scratch[std::max(i - radius, 0)];
    }
}

// Three box passes each way come close to a Gaussian of standard deviation `sigma` (in pixels).
void blurAlpha(QImage& image, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::lround(sigma)));
    std::vector<int> line;
    std::vector<int> scratch;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        line.assign(row, row + image.width());
        for (int pass = 0; pass < 3; ++pass) boxPass(line, radius, scratch);
        for (int x = 0; x < image.width(); ++x) row[x] = static_cast<uchar>(line[x]);
    }
    for (int x = 0; x < image.width(); ++x) {
        line.resize(image.height());
        for (int y = 0; y < image.height(); ++y) line[y] = image.scanLine(y)[x];
        for (int pass = 0; pass < 3; ++pass) boxPass(line, radius, scratch);
        for (int y = 0; y < image.height(); ++y) image.scanLine(y)[x] = static_cast<uchar>(line[y]);
    }
}

}  // namespace

struct DropShadow::Cache {
    QSizeF card;
    double radius = 0;
    double ratio = 0;
    QPixmap shadow;  // the blurred shape with room of `margin` around it
    double margin = 0;
};

DropShadow::DropShadow(double opacity, double blur, double down) : opacity_(opacity), blur_(blur), down_(down) {}

DropShadow::~DropShadow() = default;

QMargins DropShadow::reach() const {
    // A blur of `blur` points fades out within about one and a half times as far (three standard deviations).
    const int spread = static_cast<int>(std::ceil(1.5 * blur_));
    const int down = static_cast<int>(std::lround(down_));
    return {spread, std::max(0, spread - down), spread, spread + down};
}

QMargins DropShadow::evenReach() const {
    const QMargins r = reach();
    const int vertical = std::max(r.top(), r.bottom());
    return {r.left(), vertical, r.right(), vertical};
}

void DropShadow::paint(QPainter& painter, const QRectF& card, double radius) {
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (!cache_ || cache_->card != card.size() || cache_->radius != radius || cache_->ratio != ratio) {
        auto cache = std::make_unique<Cache>();
        cache->card = card.size();
        cache->radius = radius;
        cache->ratio = ratio;
        cache->margin = std::ceil(1.5 * blur_);
        const double scale = ratio / kScale;
        const QSize pixels(static_cast<int>(std::ceil((card.width() + 2 * cache->margin) * scale)),
                           static_cast<int>(std::ceil((card.height() + 2 * cache->margin) * scale)));
        QImage shape(pixels, QImage::Format_Alpha8);
        shape.fill(0);
        {
            QPainter onto(&shape);
            onto.setRenderHint(QPainter::Antialiasing);
            onto.scale(scale, scale);
            QPainterPath path;
            path.addRoundedRect(QRectF(cache->margin, cache->margin, card.width(), card.height()), radius, radius);
            onto.fillPath(path, QColor(0, 0, 0, static_cast<int>(std::lround(255 * opacity_))));
        }
        // The blur radius is taken as twice the standard deviation, as a drop shadow's usually is.
        blurAlpha(shape, blur_ / 2 * scale);
        const QSize full(static_cast<int>(std::ceil((card.width() + 2 * cache->margin) * ratio)),
                         static_cast<int>(std::ceil((card.height() + 2 * cache->margin) * ratio)));
        QImage scaled = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                            .scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        cache->shadow = QPixmap::fromImage(std::move(scaled));
        cache_ = std::move(cache);
    }
    const double margin = cache_->margin;
    painter.drawPixmap(QPointF(card.x() - margin, card.y() - margin + down_), cache_->shadow);
}

}  // namespace orvan::ui

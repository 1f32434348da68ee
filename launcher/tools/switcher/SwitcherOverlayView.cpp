#include "launcher/tools/switcher/SwitcherOverlayView.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "launcher/tools/switcher/WindowSwitcher.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

constexpr double kMargin = 18;
constexpr double kSpacing = 10;

// The app's icon from the desktop's icon theme, by its class.
QIcon appIcon(const std::string& appClass) {
    if (appClass.empty()) return {};
    const QString name = QString::fromStdString(appClass).toLower();
    if (name == QStringLiteral("orvan")) return QIcon::fromTheme(QStringLiteral("orvan"));
    return QIcon::fromTheme(name);
}

}  // namespace

QImage pictureImage(const WindowPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * picture.height) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                  picture.width * 4, QImage::Format_ARGB32_Premultiplied)
        .copy();
}

SwitcherCardView::SwitcherCardView(SwitchableWindow window, QWidget* parent)
    : QWidget(parent), window_(std::move(window)), icon_(appIcon(window_.appClass)) {
    setObjectName(QString::fromStdString("card:" + window_.id));
    setAccessibleName(QString::fromStdString(window_.appName + ": " + window_.title));
    setCursor(Qt::PointingHandCursor);
}

QString SwitcherCardView::caption() const {
    QString text = QString::fromStdString(window_.appName);
    if (window_.minimized) text += QStringLiteral(" · Minimized");
    return text;
}

void SwitcherCardView::setContent(std::optional<QImage> image, bool selected, QSizeF size) {
    const bool changed = selected != selected_ || image.has_value() != image_.has_value() ||
                         (image && image_ && image->cacheKey() != image_->cacheKey());
    image_ = std::move(image);
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    resize(static_cast<int>(std::round(size.width())), static_cast<int>(std::round(size.height())));
    if (changed) update();
}

void SwitcherCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn at the design size and scaled uniformly to the card's size.
    const double scale = width() / SwitcherLayout::kCardWidth;
    painter.scale(scale, scale);
    const QRectF card(0, 0, SwitcherLayout::kCardWidth, SwitcherLayout::kCardHeight);
    const QColor accent = ui::color(OrvanColor::indigo, this);
    QPainterPath outline;
    outline.addRoundedRect(card.adjusted(1, 1, -1, -1), 10, 10);
    if (selected_) {
        QColor wash = accent;
        wash.setAlphaF(0.22);
        painter.fillPath(outline, wash);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(outline);
    }

    const QRectF inner = card.adjusted(9, 9, -9, -9);
    // Header: the app icon and the title on one line.
    double textLeft = inner.left();
    const QRectF header(inner.left(), inner.top(), inner.width(), 18);
    if (!icon_.isNull()) {
        icon_.paint(&painter, QRect(static_cast<int>(inner.left()), static_cast<int>(inner.top()), 18, 18));
        textLeft += 24;
    }
    painter.setPen(ui::color(OrvanColor::textPrimary, this));
    const QFont titleFont = ui::font(12, QFont::Medium);
    painter.setFont(titleFont);
    const QFontMetricsF titleMetrics(titleFont);
    const QRectF titleBox(textLeft, header.top(), inner.right() - textLeft, header.height());
    painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                     titleMetrics.elidedText(QString::fromStdString(window_.title), Qt::ElideRight, titleBox.width()));

    // The picture area: a grey rounded box, the picture fitted inside, else the app icon.
    const QRectF preview(inner.left(), header.bottom() + 8, inner.width(), 104);
    QPainterPath previewShape;
    previewShape.addRoundedRect(preview, 6, 6);
    painter.fillPath(previewShape, QColor(0, 0, 0, static_cast<int>(255 * 0.12)));
    if (image_ && !image_->isNull()) {
        QSizeF fitted = QSizeF(image_->size()).scaled(preview.size(), Qt::KeepAspectRatio);
        const QRectF target(preview.center().x() - fitted.width() / 2, preview.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setClipPath(previewShape);
        painter.drawImage(target, *image_);
        painter.restore();
    } else if (!icon_.isNull()) {
        icon_.paint(&painter, QRect(static_cast<int>(preview.center().x() - 29),
                                    static_cast<int>(preview.center().y() - 29), 58, 58));
    }

    // Caption: the app name.
    const QFont captionFont = ui::font(11);
    painter.setFont(captionFont);
    painter.setPen(ui::color(OrvanColor::textSecondary, this));
    const QRectF captionBox(inner.left(), preview.bottom() + 8, inner.width(), inner.bottom() - preview.bottom() - 8);
    painter.drawText(captionBox, Qt::AlignTop | Qt::AlignLeft,
                     QFontMetricsF(captionFont).elidedText(caption(), Qt::ElideRight, captionBox.width()));
}

void SwitcherCardView::mouseReleaseEvent(QMouseEvent* event) {
    // The whole card reacts, not only what is drawn on it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked) clicked();
}

SwitcherOverlayView::SwitcherOverlayView(WindowSwitcher& switcher, QWidget* parent)
    : QWidget(parent), switcher_(switcher) {
    setObjectName(QStringLiteral("switcherOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    subscription_ = switcher_.changes().observe([this] { render(); });
    render();
}

void SwitcherOverlayView::render() {
    const auto& windows = switcher_.windows();
    std::vector<std::string> ids;
    ids.reserve(windows.size());
    for (const auto& w : windows) ids.push_back(w.id);
    if (ids != shownIds_) {
        // A session's list is made once; a new list makes new cards.
        for (SwitcherCardView* card : cards_) card->deleteLater();
        cards_.clear();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto* card = new SwitcherCardView(windows[i], this);
            card->clicked = [this, i] { switcher_.choose(static_cast<int>(i)); };
            card->show();
            cards_.push_back(card);
        }
        shownIds_ = std::move(ids);
    }
    const auto& layout = switcher_.layout();
    const QSizeF cardSize(layout.cardSize.width, layout.cardSize.height);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        std::optional<QImage> image;
        if (const auto it = switcher_.images().find(windows[i].id); it != switcher_.images().end()) {
            image = pictureImage(it->second);
        }
        cards_[i]->setContent(std::move(image), static_cast<int>(i) == switcher_.selected(), cardSize);
    }
    resize(static_cast<int>(std::ceil(layout.size.width)), static_cast<int>(std::ceil(layout.size.height)));
    place();
    update();
}

void SwitcherOverlayView::place() {
    const auto& layout = switcher_.layout();
    const double gridWidth = layout.cardSize.width * layout.columns + (layout.columns - 1) * kSpacing;
    const double left = (width() - gridWidth) / 2;
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        const int row = static_cast<int>(i) / layout.columns;
        const int column = static_cast<int>(i) % layout.columns;
        cards_[i]->move(static_cast<int>(std::round(left + column * (layout.cardSize.width + kSpacing))),
                        static_cast<int>(std::round(kMargin + row * (layout.cardSize.height + kSpacing))));
    }
}

void SwitcherOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    QColor fill = ui::color(OrvanColor::panel, this);
    fill.setAlphaF(0.97);
    painter.fillPath(background, fill);
    painter.setPen(QPen(ui::color(OrvanColor::hairline, this), 1));
    painter.drawPath(background);

    const auto& layout = switcher_.layout();
    double y = kMargin + layout.rows * layout.cardSize.height + (layout.rows - 1) * kSpacing + kSpacing;
    painter.setPen(ui::color(OrvanColor::textSecondary, this));
    const QRectF lines(kMargin, y, width() - 2 * kMargin, height() - y - kMargin);
    if (const auto& status = switcher_.previewStatus()) {
        const QFont small = ui::font(11);
        painter.setFont(small);
        const QFontMetricsF metrics(small);
        painter.drawText(QRectF(lines.left(), y, lines.width(), metrics.height()), Qt::AlignCenter,
                         metrics.elidedText(QString::fromStdString(*status), Qt::ElideRight, lines.width()));
        y += metrics.height() + kSpacing;
    }
    const QFont caption = ui::font(12);
    painter.setFont(caption);
    const QFontMetricsF metrics(caption);
    painter.drawText(QRectF(lines.left(), y, lines.width(), metrics.height()), Qt::AlignCenter,
                     metrics.elidedText(QString::fromUtf8(SwitcherTexts::hint), Qt::ElideRight, lines.width()));
}

}  // namespace orvan

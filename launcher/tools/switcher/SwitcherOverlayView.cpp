#include "launcher/tools/switcher/SwitcherOverlayView.h"

#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "launcher/tools/switcher/WindowSwitcher.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace {

constexpr double kMargin = 18;
constexpr double kSpacing = 10;

// The app's icon from the desktop's icon theme: the first of its names the theme has (a file path is read
// from the file).
QIcon appIcon(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name.empty()) continue;
        const QString text = QString::fromStdString(name);
        QIcon icon;
        if (name.front() == '/') {
            if (QFileInfo::exists(text)) icon = QIcon(text);
        } else {
            icon = QIcon::fromTheme(text);
        }
        if (!icon.isNull()) return icon;
    }
    return {};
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
    : QWidget(parent),
      window_(std::move(window)),
      themeIcon_(appIcon(window_.iconNames)),
      icon_(themeIcon_),
      titleFont_(ui::font(12, QFont::Medium)),
      captionFont_(ui::font(11)) {
    setObjectName(QString::fromStdString("card:" + window_.id));
    setAccessibleName(QString::fromStdString(window_.appName + ": " + window_.title));
    setCursor(Qt::PointingHandCursor);
    shownTitle_.setTextFormat(Qt::PlainText);
    shownCaption_.setTextFormat(Qt::PlainText);
}

void SwitcherCardView::loadFonts() {
    const QString sample = QStringLiteral("Window");
    (void)QFontMetricsF(ui::font(12, QFont::Medium)).horizontalAdvance(sample);
    (void)QFontMetricsF(ui::font(11)).horizontalAdvance(sample);
}

void SwitcherCardView::setWindow(const SwitchableWindow& window) {
    if (window == window_) return;
    if (window.id != window_.id) {
        setObjectName(QString::fromStdString("card:" + window.id));
        // Another window's picture or icon never shows on this card.
        image_ = QImage();
        pictureSource_ = nullptr;
        icon_ = themeIcon_;
        iconSource_ = nullptr;
    }
    if (window.appName != window_.appName || window.title != window_.title) {
        setAccessibleName(QString::fromStdString(window.appName + ": " + window.title));
    }
    if (window.iconNames != window_.iconNames) {
        themeIcon_ = appIcon(window.iconNames);
        icon_ = themeIcon_;
        iconSource_ = nullptr;
    }
    window_ = window;
    textsDirty_ = true;
    update();
}

QString SwitcherCardView::caption() const {
    QString text = QString::fromStdString(window_.appName);
    if (window_.minimized) text += QString::fromUtf8(SwitcherTexts::minimized);
    return text;
}

void SwitcherCardView::setContent(const WindowPicture* picture, const WindowPicture* windowIcon, bool selected,
                                  QSizeF size) {
    bool changed = selected != selected_;
    // The theme's icon is sharp at every size; the window's own is the stand-in where the theme has none.
    const void* iconSource = themeIcon_.isNull() && windowIcon != nullptr ? windowIcon->pixels.data() : nullptr;
    if (iconSource != iconSource_) {
        if (iconSource == nullptr) {
            icon_ = themeIcon_;
        } else {
            const QImage image = pictureImage(*windowIcon);
            icon_ = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        }
        iconSource_ = iconSource;
        textsDirty_ = true;  // the title's room depends on the header icon
        changed = true;
    }
    if (picture == nullptr) {
        changed = changed || !image_.isNull();
        image_ = QImage();
        pictureSource_ = nullptr;
    } else if (picture->pixels.data() != pictureSource_ || QSize(picture->width, picture->height) != pictureSize_) {
        image_ = pictureImage(*picture);
        pictureSource_ = picture->pixels.data();
        pictureSize_ = QSize(picture->width, picture->height);
        changed = true;
    }
    if (selected != selected_) {
        selected_ = selected;
        setAccessibleDescription(selected ? QString::fromUtf8(SwitcherTexts::selectedCard) : QString());
    }
    resize(static_cast<int>(std::round(size.width())), static_cast<int>(std::round(size.height())));
    if (changed) update();
}

void SwitcherCardView::layOutTexts() {
    // The card is drawn at its design size, so the widths the texts are elided to never change.
    const QRectF inner = QRectF(0, 0, SwitcherLayout::kCardWidth, SwitcherLayout::kCardHeight).adjusted(9, 9, -9, -9);
    const double titleWidth = inner.width() - (icon_.isNull() ? 0 : 24);
    const QFontMetricsF titleMetrics(titleFont_);
    shownTitle_.setText(titleMetrics.elidedText(QString::fromStdString(window_.title), Qt::ElideRight, titleWidth));
    shownCaption_.setText(QFontMetricsF(captionFont_).elidedText(caption(), Qt::ElideRight, inner.width()));
    // The title line is centred on the 18-point header.
    titleTop_ = inner.top() + (18 - titleMetrics.height()) / 2;
    textsDirty_ = false;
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
    if (selected_) {
        QColor wash = accent;
        wash.setAlphaF(0.22);
        ui::paintBox(painter, card, {.fill = wash, .line = accent, .radius = 10, .inset = 1, .lineWidth = 2});
    }

    const QRectF inner = card.adjusted(9, 9, -9, -9);
    // Header: the app icon and the title on one line.
    double textLeft = inner.left();
    const double headerBottom = inner.top() + 18;
    if (!icon_.isNull()) {
        icon_.paint(&painter, QRect(static_cast<int>(inner.left()), static_cast<int>(inner.top()), 18, 18));
        textLeft += 24;
    }
    if (textsDirty_) layOutTexts();
    painter.setPen(ui::color(OrvanColor::textPrimary, this));
    painter.setFont(titleFont_);
    painter.drawStaticText(QPointF(textLeft, titleTop_), shownTitle_);

    // The picture area: a grey rounded box, the picture fitted inside, else the app icon.
    const QRectF preview(inner.left(), headerBottom + 8, inner.width(), 104);
    QPainterPath previewShape;
    previewShape.addRoundedRect(preview, 6, 6);
    painter.fillPath(previewShape, QColor(0, 0, 0, static_cast<int>(255 * 0.12)));
    if (!image_.isNull()) {
        QSizeF fitted = QSizeF(image_.size()).scaled(preview.size(), Qt::KeepAspectRatio);
        const QRectF target(preview.center().x() - fitted.width() / 2, preview.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setClipPath(previewShape);
        painter.drawImage(target, image_);
        painter.restore();
    } else if (!icon_.isNull()) {
        icon_.paint(&painter, QRect(static_cast<int>(preview.center().x() - 29),
                                    static_cast<int>(preview.center().y() - 29), 58, 58));
    }

    // Caption: the app name.
    painter.setFont(captionFont_);
    painter.setPen(ui::color(OrvanColor::textSecondary, this));
    painter.drawStaticText(QPointF(inner.left(), preview.bottom() + 8), shownCaption_);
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
    const auto& layout = switcher_.layout();
    const auto& images = switcher_.images();
    const auto& icons = switcher_.icons();
    assign(windows);
    const QSizeF cardSize(layout.cardSize.width, layout.cardSize.height);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto picture = images.find(windows[i].id);
        const auto icon = icons.find(windows[i].id);
        cards_[i]->setContent(picture != images.end() ? &picture->second : nullptr,
                              icon != icons.end() ? &icon->second : nullptr, static_cast<int>(i) == switcher_.selected(),
                              cardSize);
    }
    const QSize size(static_cast<int>(std::ceil(layout.size.width)), static_cast<int>(std::ceil(layout.size.height)));
    resize(size);
    place();
    for (SwitcherCardView* card : cards_) {
        if (card->isHidden()) card->show();
    }
    // The cards repaint themselves; the panel's own drawing changes with its size and the status line only.
    if (size != shownSize_ || switcher_.previewStatus() != shownStatus_) {
        shownSize_ = size;
        shownStatus_ = switcher_.previewStatus();
        update();
    }
}

void SwitcherOverlayView::assign(const std::vector<SwitchableWindow>& windows) {
    const bool same =
        std::equal(windows.begin(), windows.end(), cards_.begin(), cards_.end(),
                   [](const SwitchableWindow& w, const SwitcherCardView* card) { return w.id == card->window().id; });
    if (same) {
        for (std::size_t i = 0; i < windows.size(); ++i) cards_[i]->setWindow(windows[i]);
        return;
    }
    // A window keeps the card it had in an earlier session (its texts are laid out, its icon found); the
    // others take cards of windows not listed now, and new cards are made only when none are left.
    std::unordered_map<std::string_view, SwitcherCardView*> byId;
    for (SwitcherCardView* card : pool_) byId.emplace(card->window().id, card);
    std::unordered_set<SwitcherCardView*> used;
    std::vector<SwitcherCardView*> next(windows.size(), nullptr);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (const auto it = byId.find(windows[i].id); it != byId.end() && used.insert(it->second).second) {
            next[i] = it->second;
        }
    }
    std::size_t spare = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (next[i] != nullptr) continue;
        while (spare < pool_.size() && used.contains(pool_[spare])) ++spare;
        if (spare < pool_.size()) {
            next[i] = pool_[spare];
        } else {
            auto* card = new SwitcherCardView(windows[i], this);
            card->clicked = [this, card] {
                const auto it = std::find(cards_.begin(), cards_.end(), card);
                if (it != cards_.end()) switcher_.choose(static_cast<int>(it - cards_.begin()));
            };
            card->hide();
            pool_.push_back(card);
            next[i] = card;
        }
        used.insert(next[i]);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) next[i]->setWindow(windows[i]);
    for (SwitcherCardView* card : pool_) {
        if (used.contains(card)) continue;
        // A waiting card lets go of its picture: no picture outlives its session.
        card->setContent(nullptr, nullptr, false, card->size());
        if (!card->isHidden()) card->hide();
    }
    cards_ = std::move(next);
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

QString SwitcherOverlayView::statusLine() const {
    const auto& status = switcher_.previewStatus();
    if (!status) return {};
    return QFontMetricsF(ui::font(11)).elidedText(QString::fromStdString(*status), Qt::ElideRight,
                                                  width() - 2 * kMargin);
}

void SwitcherOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::color(OrvanColor::panel, this);
    fill.setAlphaF(0.97);
    ui::paintBox(painter, rect(),
                 {.fill = fill, .line = ui::color(OrvanColor::hairline, this), .radius = 20, .inset = 0.5});

    const auto& layout = switcher_.layout();
    double y = kMargin + layout.rows * layout.cardSize.height + (layout.rows - 1) * kSpacing + kSpacing;
    painter.setPen(ui::color(OrvanColor::textSecondary, this));
    const QRectF lines(kMargin, y, width() - 2 * kMargin, height() - y - kMargin);
    if (switcher_.previewStatus()) {
        const QFont small = ui::font(11);
        painter.setFont(small);
        const QFontMetricsF metrics(small);
        painter.drawText(QRectF(lines.left(), y, lines.width(), metrics.height()), Qt::AlignCenter, statusLine());
        y += metrics.height() + kSpacing;
    }
    const QFont caption = ui::font(12);
    painter.setFont(caption);
    const QFontMetricsF metrics(caption);
    painter.drawText(QRectF(lines.left(), y, lines.width(), metrics.height()), Qt::AlignCenter,
                     metrics.elidedText(QString::fromStdString(switcher_.hint()), Qt::ElideRight, lines.width()));
}

}  // namespace orvan

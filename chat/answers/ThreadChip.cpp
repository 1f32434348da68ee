/*
 * Builds a chip once from its arguments as a row of child views, then paints only the box behind
 * them. The optional parts decide the layout during construction: a missing detail or remove
 * action adds no widget, and a usable thumbnail takes the symbol's place. Nothing is updated
 * later, so a change of content means a new chip.
 */
#include "chat/answers/ThreadChip.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "chat/answers/RowButton.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

// An image cropped to fill a small rounded square.
class Thumbnail final : public QWidget {
public:
    // Hidden from assistive technologies because the chip already carries the title as its name.
    Thumbnail(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
        setFixedSize(18, 18);
        ui::hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        painter.setClipPath(clip);
        // Scales until both sides cover the square, then centres the image. One of 100 by 50
        // becomes 36 by 18 and starts at x = (18 - 36) / 2 = -9, so the clip cuts 9 from each
        // side.
        const QSizeF scaled = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

}  // namespace

QString ThreadChip::removeLabel(const QString& symbol) {
    // Decided by the symbol's name alone, so a selection chip built with another symbol would get
    // the general label.
    return symbol == QStringLiteral("character.cursor.ibeam") ? QStringLiteral("Remove selection")
                                                              : QStringLiteral("Remove");
}

ThreadChip::ThreadChip(const QString& symbol, const QString& title, const std::optional<QString>& detail,
                       bool composing, std::function<void()> remove, const std::optional<QImage>& thumbnail,
                       QWidget* parent)
    : QWidget(parent), composing_(composing) {
    setObjectName(QStringLiteral("chip"));
    setFixedHeight(static_cast<int>(chipHeight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The right margin is smaller when a remove button ends the row. This test, like the one
    // below, has to come before remove is moved into the button.
    row->setContentsMargins(7, 0, remove ? 6 : 8, 0);
    row->setSpacing(6);
    QWidget* picture = nullptr;
    // A null image counts as no thumbnail and falls back to the symbol; the object name below
    // repeats the test so that it matches the view really built.
    if (thumbnail && !thumbnail->isNull()) picture = new Thumbnail(*thumbnail, this);
    else picture = new ui::SymbolView(symbol, 11, ThreadColor::icon, ui::symbolBoxSize(11), this);
    picture->setObjectName(thumbnail && !thumbnail->isNull() ? QStringLiteral("chipThumbnail")
                                                             : QStringLiteral("chipSymbol"));
    row->addWidget(picture);
    auto* titleView = new ui::TextView(title, ui::font(12, QFont::Medium), ThreadColor::text, 1, this);
    titleView->setObjectName(QStringLiteral("chipTitle"));
    row->addWidget(titleView);
    if (detail) {
        auto* detailView = new ui::TextView(*detail, ui::font(12), ThreadColor::textSecondary, 1, this);
        detailView->setObjectName(QStringLiteral("chipDetail"));
        row->addWidget(detailView);
    }
    if (remove) {
        // remove_ stays nullptr without an action, which is what removeButton() then returns.
        remove_ = new RowButton(std::move(remove), this);
        remove_->setObjectName(QStringLiteral("remove"));
        remove_->setFixedSize(16, 16);
        remove_->setAccessibleName(removeLabel(symbol));
        // Created without a parent; the layout gives it one when it is added.
        remove_->row()->addWidget(new ui::SymbolView(QStringLiteral("xmark"), 9, ThreadColor::icon, QSize(16, 16)));
        row->addWidget(remove_);
    }
    setAccessibleName(title);
}

void ThreadChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // composing_ changes only the two colours, never the size, so a chip measures the same in the
    // composer and in a sent message.
    ui::paintBox(painter, QRectF(rect()),
                 {.fill = ui::color(composing_ ? ThreadColor::accentWash : ThreadColor::hairline, this),
                  .line = ui::color(composing_ ? ThreadColor::accentEdge : ThreadColor::hairlineStrong, this),
                  .radius = cornerRadius,
                  .lineInside = true});
}

}  // namespace orvan

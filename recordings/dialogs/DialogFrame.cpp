#include "recordings/dialogs/DialogFrame.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

void paintDialogPanel(QWidget& widget, double radius, const QColor& fill, const QColor& border) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

void addDialogShadow(QWidget& widget, double opacity, double blur, double down) {
    auto* shadow = new QGraphicsDropShadowEffect(&widget);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, down);
    widget.setGraphicsEffect(shadow);
}

DialogFrame::DialogFrame(double width, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    setFixedWidth(static_cast<int>(width));
    column_->setContentsMargins(22, 22, 22, 18);
    column_->setSpacing(14);
    addDialogShadow(*this, 0.6, 40, 30);
}

void DialogFrame::addPiece(QWidget* piece) { column_->addWidget(piece); }
void DialogFrame::addPiece(QLayout* piece) { column_->addLayout(piece); }

void DialogFrame::paintEvent(QPaintEvent*) {
    paintDialogPanel(*this, cornerRadius, ui::color(OrvanColor::surface, this), ui::color(OrvanColor::rule, this));
}

OverlayDialog::OverlayDialog(QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
}

bool OverlayDialog::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The content's layout changed: no layout above takes the dialog to its new size, so it takes it itself.
    if (event->type() == QEvent::LayoutRequest && !isWindow()) {
        const QRect before = geometry();
        adjustSize();
        if (size() != before.size()) move(before.center() - rect().center());
    }
    return handled;
}

DialogTitle::DialogTitle(const QString& title, const QString& subtitle, std::function<void()> close, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    QFont heading = ui::font(22, QFont::Bold);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    title_ = new ui::TextView(title, heading, OrvanColor::textPrimary, 1);
    subtitle_ = new ui::TextView(subtitle, ui::font(13), OrvanColor::textSecondary, 0);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    close_ = new ui::OrvanIconButton("xmark", "Close", 28, std::nullopt, std::move(close));
    row->addWidget(close_, 0, Qt::AlignTop);
}

}  // namespace orvan

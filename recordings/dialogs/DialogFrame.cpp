#include "recordings/dialogs/DialogFrame.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

void paintDialogPanel(QWidget& widget, double radius, const QColor& fill, const QColor& border) {
    QPainter painter(&widget);
    ui::paintBox(painter, widget.rect(), {.fill = fill, .line = border, .radius = radius, .inset = 0.5});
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

}  // namespace orvan

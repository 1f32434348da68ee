/*
 * Implements a button whose label is a row of widgets. Qt's pressed, released and enabled changes
 * lead to `applyOpacity`, while hover and highlight together decide the fill and what the owner's
 * hover callback hears.
 */
#include "chat/answers/RowButton.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>

#include "ui/design/PaletteQt.h"

namespace orvan {

RowButton::RowButton(std::function<void()> action, QWidget* parent)
    : ui::OrvanPlainButton(8, parent), row_(new QHBoxLayout(this)), action_(std::move(action)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    // Reads `action_` at click time, so `setAction` takes effect without a new connection.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { applyOpacity(); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { applyOpacity(); });
}

// The two factors multiply: a style opacity of 0.5 and a label opacity of 0.8 give 0.4. The widget
// owns its effect and deletes the old one whenever another, or null, is set.
void RowButton::applyOpacity() {
    const double opacity =
        OrvanPlainButtonStyle::opacity(isEnabled(), isDown()) * (isEnabled() ? 1 : disabledLabelOpacity_);
    if (opacity >= 1) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(opacity);
    setGraphicsEffect(effect);
}

void RowButton::changeEvent(QEvent* event) {
    ui::OrvanPlainButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) applyOpacity();
}

void RowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLook(painter);
}

void RowButton::setHoverFill(std::optional<ColorRef> fill) {
    hoverFill_ = fill;
    update();
}

void RowButton::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    // Losing the highlight under the pointer still reports true. The callback can therefore hear
    // the same value twice in a row.
    if (hoverChanged_) hoverChanged_(isHovered() || highlighted_);
    update();
}

// A minimum set on the button wins over a smaller row: a row of 80 by 20 with a minimum height of
// 28 gives 80 by 28.
QSize RowButton::sizeHint() const { return row_->sizeHint().expandedTo(minimumSize()); }
QSize RowButton::minimumSizeHint() const { return row_->minimumSize().expandedTo(minimumSize()); }

void RowButton::paintLook(QPainter& painter) {
    if (!hoverFill_ || !(isHovered() || highlighted_)) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::color(*hoverFill_, this));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void RowButton::enterEvent(QEnterEvent* event) {
    ui::OrvanPlainButton::enterEvent(event);
    if (hoverChanged_) hoverChanged_(true);
}

void RowButton::leaveEvent(QEvent* event) {
    ui::OrvanPlainButton::leaveEvent(event);
    // A highlighted row keeps its hover look after the pointer has left.
    if (hoverChanged_) hoverChanged_(highlighted_);
}

}  // namespace orvan

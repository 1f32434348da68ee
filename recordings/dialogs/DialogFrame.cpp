/*
 * Gives the dialogs their shared look and opening focus: a painted rounded panel, a drop shadow,
 * and an event filter that focuses a control when the dialog shows. DialogFrame combines the panel
 * and shadow with a column of pieces; other dialogs can call the free functions on a widget of
 * their own.
 */
#include "recordings/dialogs/DialogFrame.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "ui/design/FocusRing.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"

namespace orvan {

void paintDialogPanel(QWidget& widget, double radius, const QColor& fill, const QColor& border) {
    QPainter painter(&widget);
    // The half-point inset keeps the border's outer half from being cut off at the widget's edge.
    ui::paintBox(painter, widget.rect(), {.fill = fill, .line = border, .radius = radius, .inset = 0.5});
}

namespace {

// Parented to the dialog, which therefore deletes it; this is why focusWhenShown keeps no pointer
// to it.
class FocusWhenShown final : public QObject {
public:
    FocusWhenShown(QWidget& dialog, std::function<QWidget*()> first) : QObject(&dialog), first_(std::move(first)) {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Its window coming back from being minimised is no new showing: the focus stays where the person left it.
        if (event->type() == QEvent::Show && !event->spontaneous())
            if (QWidget* control = first_(); control != nullptr && control->isEnabled())
                ui::FocusRing::openWith(control);
        // The event is only watched, so the dialog still handles its own showing.
        return false;
    }

private:
    // Asked at each new showing, so the choice can change; a null or disabled control leaves the
    // focus alone.
    std::function<QWidget*()> first_;
};

}  // namespace

void focusWhenShown(QWidget& dialog, std::function<QWidget*()> first) { new FocusWhenShown(dialog, std::move(first)); }

void addDialogShadow(QWidget& widget, double opacity, double blur, double down) {
    auto* shadow = new QGraphicsDropShadowEffect(&widget);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)));
    shadow->setBlurRadius(blur);
    shadow->setOffset(0, down);
    // The widget owns the effect and holds one at a time: a second call replaces the first shadow.
    widget.setGraphicsEffect(shadow);
}

DialogFrame::DialogFrame(double width, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
    // A fractional width is cut, not rounded: 440.9 gives 440.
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

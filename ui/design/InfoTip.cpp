/*
 * An icon button that opens its explanation in a popover and closes it on the next press. shown_
 * decides which of the two a press does, and the popover's close callback resets it when the
 * popover closes by other means.
 */
#include "ui/design/InfoTip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "ui/design/PaletteQt.h"
#include "ui/design/Popover.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
InfoTip::InfoTip(const QString& label, const QString& text, double size, QWidget* parent)
    : OrvanIconButton(QStringLiteral("info.circle"), label, size, text, {}, parent), text_(text) {
    setAction([this] { toggle(); });
}

InfoTip::~InfoTip() {
    // The popover is deleted here, while the members its callback touches still exist.
    if (popover_) delete popover_.data();
}

void InfoTip::toggle() {
    if (shown_) {
        if (popover_) popover_->close();
        shown_ = false;
        return;
    }
    open();
}

void InfoTip::open() {
    shown_ = true;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    const int pad = static_cast<int>(popoverPadding);
    layout->setContentsMargins(pad, pad, pad, pad);
    auto* label = new TextView(text_, ui::font(12), OrvanColor::textSecondary, 0, body);
    label->setObjectName(QStringLiteral("infoTipText"));
    label->setFixedWidth(static_cast<int>(popoverTextWidth));
    // The width has to be fixed first, since the height of the wrapped text is worked out from it.
    label->setFixedHeight(label->heightForWidth(label->width()));
    layout->addWidget(label);
    // The guarded pointer turns the callback into a no-op if the button is already gone.
    auto* popover = new Popover(this, body, [self = QPointer<InfoTip>(this)] {
        if (self) self->popoverClosed();
    });
    popover->setObjectName(QStringLiteral("infoTipPopover"));
    popover_ = popover;
    popover->present();
}

void InfoTip::popoverClosed() {
    shown_ = false;
    popover_ = nullptr;
}

}  // namespace orvan::ui

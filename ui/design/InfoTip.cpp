#include "ui/design/InfoTip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
namespace {

constexpr double arrowHeight = 7;
constexpr double arrowHalfWidth = 9;
constexpr double cornerRadius = 10;

// The popover window: a panel-coloured rounded rectangle with an arrow at its top edge pointing at the
// button. Closing it (a click elsewhere, Escape) tells the tip.
class Popover final : public QWidget {
public:
    Popover(QWidget* anchor, const QString& text, std::function<void()> closed)
        : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          closed_(std::move(closed)) {
        setObjectName(QStringLiteral("infoTipPopover"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoMouseReplay);  // a click on the button that closes the popover does not reopen it
        setAttribute(Qt::WA_DeleteOnClose);
        setAppearance(this, appearanceOf(anchor));
        const int pad = static_cast<int>(InfoTip::popoverPadding);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(pad, pad + static_cast<int>(arrowHeight), pad, pad);
        auto* label = new TextView(text, ui::font(12), OrvanColor::textSecondary, 0, this);
        label->setObjectName(QStringLiteral("infoTipText"));
        label->setFixedWidth(static_cast<int>(InfoTip::popoverTextWidth));
        label->setFixedHeight(label->heightForWidth(label->width()));
        layout->addWidget(label);
        adjustSize();
    }

    void closeEvent(QCloseEvent* event) override {
        if (closed_) std::exchange(closed_, nullptr)();
        QWidget::closeEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        if (closed_) std::exchange(closed_, nullptr)();
        QWidget::hideEvent(event);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(body, cornerRadius, cornerRadius);
        QPainterPath arrow;
        const double cx = width() / 2.0;
        arrow.moveTo(cx - arrowHalfWidth, body.top() + 1);
        arrow.lineTo(cx, 0.5);
        arrow.lineTo(cx + arrowHalfWidth, body.top() + 1);
        arrow.closeSubpath();
        path = path.united(arrow);
        painter.setPen(QPen(color(OrvanColor::rule, this), 1));
        painter.setBrush(color(OrvanColor::panel, this));
        painter.drawPath(path);
    }

private:
    std::function<void()> closed_;
};

}  // namespace

InfoTip::InfoTip(const QString& label, const QString& text, double size, QWidget* parent)
    : OrvanIconButton(QStringLiteral("info.circle"), label, size, text, {}, parent), text_(text) {
    setAction([this] { toggle(); });
}

InfoTip::~InfoTip() {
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
    auto* popover = new Popover(this, text_, [self = QPointer<InfoTip>(this)] {
        if (self) self->popoverClosed();
    });
    popover_ = popover;
    // The arrow's tip on the middle of the button's bottom edge.
    const QPoint bottom = mapToGlobal(QPoint(width() / 2, height()));
    popover->move(bottom.x() - popover->width() / 2, bottom.y());
    popover->show();
}

void InfoTip::popoverClosed() {
    shown_ = false;
    popover_ = nullptr;
}

}  // namespace orvan::ui

/*
 * Lays a warning symbol, the failure text and one or two buttons in a row, and paints a tinted
 * rounded box behind them. The text's height depends on its width, and so does the banner's:
 * heightForWidth repeats the layout's sums by hand, so the margins and spacing set in the
 * constructor must stay equal to the numbers there. A press only calls the function the caller
 * gave.
 */
#include "chat/answers/InsertFailedBanner.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

#include "chat/answers/ThreadColor.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

InsertFailedBanner::InsertFailedBanner(const QString& text, bool needsAccessibility, std::function<void()> openSettings,
                                       std::function<void()> copy, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("insertFailed"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(10);
    row->addWidget(new ui::SymbolView(QStringLiteral("exclamationmark.circle"), 12, ThreadColor::warningText,
                                      ui::symbolBoxSize(12), this),
                   0, Qt::AlignVCenter);
    text_ = new ui::TextView(text, ui::font(13), ThreadColor::warningText, 0, this);
    text_->setObjectName(QStringLiteral("failure"));
    row->addWidget(text_, 1, Qt::AlignVCenter);
    const OrvanButtonStyle secondary{OrvanButtonKind::secondary, 26, 12.5, false, false, std::nullopt};
    const OrvanButtonStyle primary{OrvanButtonKind::primary, 26, 12.5, false, false, std::nullopt};
    // Tested before openSettings is moved from. Otherwise settings_ stays null, which
    // heightForWidth relies on to leave the button out of its sum.
    if (needsAccessibility && openSettings) {
        settings_ = new ui::OrvanButton(QStringLiteral("Open System Settings"), secondary, this);
        settings_->setObjectName(QStringLiteral("openSettings"));
        QObject::connect(settings_, &QAbstractButton::clicked, this, std::move(openSettings));
        row->addWidget(settings_, 0, Qt::AlignVCenter);
    }
    copy_ = new ui::OrvanButton(QStringLiteral("Copy instead"), primary, this);
    copy_->setObjectName(QStringLiteral("copyInstead"));
    // This button is made even when copy is empty, so the check happens at the press.
    QObject::connect(copy_, &QAbstractButton::clicked, this, [copy = std::move(copy)] {
        if (copy) copy();
    });
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int InsertFailedBanner::heightForWidth(int width) const {
    // The text takes what the symbol, the buttons, the spacing and the padding leave it.
    int rest = 14 + 12 + static_cast<int>(ui::symbolBoxSize(12)) + 10 + copy_->sizeHint().width() + 10;
    if (settings_) rest += settings_->sizeHint().width() + 10;
    // At least 1 keeps the width asked for positive when the banner is narrower than its fixed
    // parts.
    const int text = text_->heightForWidth(std::max(1, width - rest));
    // The row is as tall as the higher of text and button, plus 10 of padding above and 10 below.
    return std::max(text, copy_->sizeHint().height()) + 20;
}

// Once the widget has been given a size, the hint's height follows its real width; before that,
// the width of the layout's own hint stands in.
QSize InsertFailedBanner::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), heightForWidth(testAttribute(Qt::WA_Resized) ? width() : hint.width())};
}

void InsertFailedBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::color(OrvanColor::saffron, this);
    fill.setAlphaF(0.10f);
    QColor edge = ui::color(OrvanColor::saffron, this);
    edge.setAlphaF(0.32f);
    ui::paintBox(painter, QRectF(rect()), {.fill = fill, .line = edge, .radius = 10, .lineInside = true});
}

}  // namespace orvan

/*
 * Builds the launcher's centred message card once and refills it in place. The constructor lays
 * out the tile, the texts, an address line that starts hidden and the two buttons; setContent then
 * pushes a new MessageCardContent into them, or returns at once when nothing differs. Until that
 * first call the card has no title, message or main button text. The button callbacks are fixed at
 * construction, so a caller whose action depends on the state has to decide inside the callback.
 */
#include "launcher/panel/views/MessageCardView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "launcher/panel/items/LauncherChrome.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/SelectableText.h"
#include "ui/design/Strings.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {
namespace {

using ui::q;

// The 54 x 54 tile with the card's symbol.
class SymbolTileView final : public QWidget {
public:
    explicit SymbolTileView(QWidget* parent) : QWidget(parent) { setFixedSize(54, 54); }
    void setSymbol(std::string symbol) {
        symbol_ = std::move(symbol);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::paintBox(painter, rect(), {.fill = ui::color(PanelColors::indigoWash, this), .radius = 15});
        ui::drawSymbol(painter, symbol_, QRectF(rect()), 26, ui::color(LauncherColors::indigoAccent, this));
    }

private:
    std::string symbol_;
};

}  // namespace

// Wrapped lines, each centred, in one palette colour.
class CenteredText final : public QWidget {
public:
    // This class stands outside the unnamed namespaces because the header declares
    // orvan::CenteredText for its message_ member.
    CenteredText(QFont font, ColorRef color, QWidget* parent) : QWidget(parent), color_(color) { setFont(font); }
    // Lines at most 360 wide, each centred; the widget takes the size the text needs.
    void setText(const QString& text) {
        text_ = text;
        // The text is painted by hand, so a screen reader would find nothing here without an
        // accessible name.
        setAccessibleName(text);
        // The width is that of the text on one line, rounded up, plus 2 so that rounding cannot
        // wrap a text that fits. An advance of 120.4 gives 123; one of 500 is held at 360 and
        // wraps.
        const int width =
            std::min(kMaxWidth, static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + 2);
        // Measured with the same flags as paintEvent draws with, so that the lines break at the
        // same places. The height of 10000 is only room to measure in.
        const QRect needed = fontMetrics().boundingRect(QRect(0, 0, width, 10000), kFlags, text_);
        setFixedSize(std::max(1, width), std::max(1, needed.height()));
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(ui::color(color_, this));
        painter.drawText(rect(), kFlags, text_);
    }

private:
    static constexpr int kFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    static constexpr int kMaxWidth = 360;
    QString text_;
    ColorRef color_;
};

namespace {

// As wide as the message's lines may be.
constexpr int kAddressWidth = 360;

OrvanButtonStyle cardButton(OrvanButtonKind kind) {
    OrvanButtonStyle style;
    style.kind = kind;
    style.height = 28;
    style.fontSize = 13;
    return style;
}

}  // namespace

MessageCardView::MessageCardView(std::function<void()> close, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    // This stretch and the one at the end take equal shares of the spare height, which centres the
    // card vertically.
    column->addStretch(1);
    tile_ = new SymbolTileView(this);
    column->addWidget(tile_, 0, Qt::AlignHCenter);
    title_ = new ui::TextView({}, ui::font(16, QFont::Bold), LauncherColors::ink, 2, this);
    title_->setObjectName(QStringLiteral("title"));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    message_ = new CenteredText(ui::font(13.5), LauncherColors::inkSecondary, this);
    message_->setObjectName(QStringLiteral("message"));
    column->addWidget(message_, 0, Qt::AlignHCenter);
    address_ = new ui::SelectableText({}, ui::monoFont(12), LauncherColors::ink, 2, this);
    address_->setObjectName(QStringLiteral("address"));
    address_->setFixedWidth(kAddressWidth);
    address_->hide();
    column->addWidget(address_, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(9);
    buttons->addStretch(1);
    close_ = new ui::OrvanButton(q(PanelTexts::close), cardButton(OrvanButtonKind::secondary), this);
    close_->setObjectName(QStringLiteral("close"));
    buttons->addWidget(close_);
    primary_ = new ui::OrvanButton({}, cardButton(OrvanButtonKind::primary), this);
    primary_->setObjectName(QStringLiteral("primary"));
    buttons->addWidget(primary_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // Either callback may be empty; its button then does nothing.
    connect(close_, &QPushButton::clicked, this, [close = std::move(close)] {
        if (close) close();
    });
    connect(primary_, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void MessageCardView::setContent(const MessageCardContent& content) {
    // A new card's content_ equals a default MessageCardContent, so comparing alone would skip a
    // first call with such content. The main button's empty text shows that the card has not been
    // filled yet.
    if (content == content_ && !primary_->text().isEmpty()) return;
    content_ = content;
    // The cast holds because the constructor makes tile_ a SymbolTileView; the header knows it
    // only as a QWidget, since the type is local here.
    static_cast<SymbolTileView*>(tile_)->setSymbol(content.symbol);
    title_->setText(q(content.title));
    message_->setText(q(content.message));
    address_->setText(q(content.address.value_or(std::string())));
    // Has to follow setText: the height is worked out for the new address wrapped at the fixed
    // width, so that it shows whole.
    address_->setFixedHeight(std::max(1, address_->heightForWidth(kAddressWidth)));
    address_->setVisible(content.address.has_value());
    primary_->setText(q(content.buttonTitle));
    // The new title can change the button's preferred width, so the layout is told to ask for it
    // again.
    primary_->updateGeometry();
}

void MessageCardView::paintEvent(QPaintEvent*) {}

QString MessageCardView::messageText() const { return message_->text(); }

}  // namespace orvan

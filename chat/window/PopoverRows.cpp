/*
 * Builds the clickable rows and captions of popovers and paints the small marks at a row's ends. A
 * PopoverRow arranges its texts and accessories once, in its constructor, then sends clicks and an
 * optional key to the model's action and passes hover changes to its listeners. AddMark is such a
 * listener and repaints itself when the hover flips. The painted marks look up their colours at
 * each paint, so they hold no colour that could go stale.
 */
#include "chat/window/PopoverRows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan {

QColor quietFill(double alpha, const QWidget* widget) {
    QColor ink = ui::color(OrvanColor::rule, widget);
    ink.setAlphaF(static_cast<float>(alpha));
    return ink;
}

PopoverRow::PopoverRow(Model model, QWidget* leading, QWidget* trailing, QWidget* parent, bool interactiveTrailing)
    : RowButton({}, parent), model_(std::move(model)) {
    setObjectName(QString::fromStdString("row:" + model_.title));
    // The cast drops a fraction: a height of 36.5 gives a row of 36.
    setFixedHeight(static_cast<int>(model_.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row()->setContentsMargins(8, 0, 8, 0);
    row()->setSpacing(10);
    if (leading) add(leading);
    auto* column = new QWidget(this);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    title_ = new ui::TextView(QString::fromStdString(model_.title), ui::font(13, QFont::Normal),
                              model_.dimmed ? OrvanColor::textTertiary : OrvanColor::textPrimary, 1, column);
    texts->addWidget(title_);
    if (model_.subtitle) {
        QFont small = ui::font(11, QFont::Normal);
        if (model_.mono) small = ui::monoFont(11, QFont::Normal);
        subtitle_ =
            new ui::TextView(QString::fromStdString(*model_.subtitle), small, OrvanColor::textTertiary, 1, column);
        texts->addWidget(subtitle_);
    }
    add(column, 1);
    if (trailing) {
        if (interactiveTrailing) {
            row()->addWidget(trailing, 0, Qt::AlignVCenter);
        } else {
            add(trailing);
        }
    }
    if (model_.action) {
        setHoverFill(OrvanColor::hairline);  // quiet fill 8 %
        // usable_ is read at the moment of the click, so setUsable takes effect without setting
        // the action again.
        setAction([this] {
            if (usable_ && model_.action) model_.action();
        });
        if (model_.shortcut) {
            // Bound for the popover's window while the row is on screen.
            shortcut_ = new QShortcut(*model_.shortcut, this, [this] {
                if (usable_ && isVisible() && model_.action) model_.action();
            });
            // The window context lets the key work while another widget of the same window has the
            // focus. The shortcut is the row's child and goes away with it.
            shortcut_->setContext(Qt::WindowShortcut);
        }
    } else {
        // An inert row is skipped when Tab moves the focus.
        setFocusPolicy(Qt::NoFocus);
    }
    setHoverChanged([this](bool hover) {
        // Stored before the listeners run, so one that asks hovered() gets the new value.
        hover_ = hover;
        for (const auto& listener : hoverListeners_) listener(hover);
    });
    setAccessibleName(QString::fromStdString(model_.title));
}

void PopoverRow::setUsable(bool usable) {
    usable_ = usable;
    // The hover fill needs both conditions: making a row without an action usable still gives it
    // none. The text colours stay as the constructor set them.
    setHoverFill(usable_ && model_.action ? std::optional<ColorRef>(OrvanColor::hairline) : std::nullopt);
}

QWidget* popoverEyebrow(const std::string& text, double height, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setFixedHeight(static_cast<int>(height));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 0, 8, 4);
    // The stretch takes the spare height and pushes the caption down to the 4-pixel bottom margin:
    // in a frame 30 high the caption ends at 26.
    layout->addStretch(1);
    auto* eyebrow = new ui::Eyebrow(text, frame);
    eyebrow->setObjectName(QStringLiteral("eyebrow"));
    layout->addWidget(eyebrow);
    return frame;
}

QWidget* rowGlyph(const std::string& symbol, QWidget* parent) {
    return new ui::SymbolView(QString::fromStdString(symbol), 13, OrvanColor::textSecondary, 16, parent);
}

ContextTile::ContextTile(const std::string& symbol, bool dimmed, bool plain, QWidget* parent)
    : QWidget(parent), symbol_(symbol), dimmed_(dimmed), plain_(plain) {
    setFixedSize(28, 28);
}

void ContextTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!plain_) {
        const QColor quiet = quietFill(0.08, this);
        ui::paintBox(painter, rect(), {.fill = quiet, .line = quiet, .radius = 8, .lineInside = true});
    }
    const double box = ui::symbolBoxSize(13);
    ui::drawSymbol(painter, symbol_, QRectF((width() - box) / 2, (height() - box) / 2, box, box), 13,
                   ui::color(dimmed_ ? OrvanColor::textTertiary : OrvanColor::textSecondary, this));
}

AddMark::AddMark(PopoverRow* row, QWidget* parent) : QWidget(parent) {
    setFixedSize(22, 22);
    if (row) {
        // The row keeps this callback and offers no way to remove it, so the mark must live for as
        // long as the row can report a hover. Without a row the mark stays unlit.
        row->onHover([this](bool hover) {
            lit_ = hover;
            update();
        });
    }
}

void AddMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide reaches half a pixel to each side of its path. Inset by 0.5, the circle runs
    // from 0.5 to 21.5 and its ring just fills the 22-pixel widget without being cut off.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (lit_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::color(OrvanColor::indigo, this));
        painter.drawEllipse(circle);
    }
    // Unlit, the ring's alpha is 0.12 * 1.5 = 0.18. Lit, it takes the disc's colour and widens the
    // disc by half a pixel all round, so both states have the same outer size.
    QColor ring = lit_ ? ui::color(OrvanColor::indigo, this) : quietFill(0.12 * 1.5, this);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1));
    painter.drawEllipse(circle);
    const double box = ui::symbolBoxSize(10);
    // Drawn last, so that the plus lies on top of the disc.
    ui::drawSymbol(painter, "plus", QRectF((width() - box) / 2, (height() - box) / 2, box, box), 10,
                   lit_ ? QColor(Qt::white) : ui::color(OrvanColor::textSecondary, this));
}

}  // namespace orvan

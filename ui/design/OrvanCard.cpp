/*
 * Lays out and paints a rounded card and builds the rows that go into it. The card stacks whatever
 * addRow is given and paints only its own background, so the lines between rows come from the rows
 * themselves. A row creates its child views once, in its constructor, from the model it keeps. The
 * view getters therefore return null for parts the model left out.
 */
#include "ui/design/OrvanCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/Rule.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {
OrvanCard::OrvanCard(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void OrvanCard::addRow(QWidget* row) { layout_->addWidget(row); }

void OrvanCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color(OrvanColor::subtleFill, this);
    // Scales the palette colour's own alpha instead of replacing it: subtleFill at 0.06 with an
    // opacity of 0.84 is painted at about 0.05.
    fill.setAlphaF(fill.alphaF() * fillOpacity_);
    paintBox(painter, QRectF(rect()),
             {.fill = fill, .line = color(OrvanColor::hairline, this), .radius = cornerRadius, .lineInside = true});
}

OrvanCardRow::OrvanCardRow(OrvanCardRowModel model, QWidget* trailing, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!model_.first) {
        divider_ = new Rule(OrvanColor::hairline, this);
        divider_->setObjectName(QStringLiteral("divider"));
        column->addWidget(divider_);
    }

    auto* content = new QWidget(this);
    // The minimum is set on the content, so a divider's height comes on top of it. Rounding up
    // keeps a fractional minimum whole: 38.5 gives 39.
    content->setMinimumHeight(static_cast<int>(std::ceil(model_.minHeight)));
    auto* row = new QHBoxLayout(content);
    const int h = static_cast<int>(horizontalPadding);
    const int v = static_cast<int>(verticalPadding);
    row->setContentsMargins(h, v, h, v);
    row->setSpacing(static_cast<int>(spacing));

    if (model_.symbol) {
        symbol_ = new SymbolView(QString::fromStdString(*model_.symbol), symbolSize, model_.symbolColor, symbolColumn,
                                 content);
        row->addWidget(symbol_, 0, Qt::AlignVCenter);
    }

    auto* texts = new QWidget(content);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(1);
    // A titleLines of 0 or less still yields one line.
    title_ =
        new TextView(QString::fromStdString(model_.title),
                     ui::font(13, model_.strong ? QFont::DemiBold : QFont::Normal), OrvanColor::textPrimary,
                     std::max(1, model_.titleLines), texts);
    title_->setObjectName(QStringLiteral("title"));
    textColumn->addWidget(title_);
    if (model_.subtitle) {
        // 0 is passed only when no limit was given; a stated limit is raised to at least 1, so a
        // model's 0 cannot turn into that case.
        subtitle_ = new TextView(QString::fromStdString(*model_.subtitle), ui::font(11.5), OrvanColor::textTertiary,
                                 model_.subtitleLines ? std::max(1, *model_.subtitleLines) : 0, texts);
        subtitle_->setObjectName(QStringLiteral("subtitle"));
        textColumn->addWidget(subtitle_);
    }
    QSizePolicy textPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Needs both text views to exist first: the flag is set when either one's height depends on
    // its width. Without a subtitle the title alone decides.
    textPolicy.setHeightForWidth(title_->hasHeightForWidth() ||
                                 (subtitle_ != nullptr && subtitle_->hasHeightForWidth()));
    texts->setSizePolicy(textPolicy);
    // The only item with a stretch factor, so the texts take the spare width and push the trailing
    // widget to the far edge.
    row->addWidget(texts, 1, Qt::AlignVCenter);

    if (trailing != nullptr) {
        // Reparenting hands ownership to the row, which destroys the widget along with its
        // content.
        trailing->setParent(content);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    column->addWidget(content);
}

}  // namespace orvan::ui

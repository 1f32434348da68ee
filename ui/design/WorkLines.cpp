#include "ui/design/WorkLines.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/Accessibility.h"
#include "ui/design/Indicators.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan::ui {

SymbolTile::SymbolTile(std::string icon, OrvanColor iconColor, OrvanColor tile, double opacity, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), iconColor_(iconColor), tile_(tile), opacity_(opacity) {
    setFixedSize(36, 36);
    hideFromAccessibility(this);
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = ui::color(tile_, this);
    fill.setAlphaF(fill.alphaF() * static_cast<float>(opacity_));
    ui::paintBox(painter, rect(), {.fill = fill, .radius = 9});
    drawSymbol(painter, icon_, QRectF(rect()), 14, ui::color(iconColor_, this));
}

LeadInText::LeadInText(const std::string& bold, const std::string& text, double lineSpacing, QWidget* parent)
    : QWidget(parent) {
    document_.setDocumentMargin(0);
    document_.setDefaultFont(ui::font(13));
    QTextCursor cursor(&document_);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat strong;
    strong.setFontWeight(QFont::Bold);
    cursor.insertText(QString::fromStdString(bold), strong);
    cursor.insertText(QString::fromStdString(text), QTextCharFormat());
    setAccessibleName(QString::fromStdString(bold + text));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int LeadInText::heightForWidth(int width) const {
    document_.setTextWidth(width);
    return static_cast<int>(std::ceil(document_.size().height()));
}

QSize LeadInText::sizeHint() const { return {200, heightForWidth(200)}; }

QSize LeadInText::minimumSizeHint() const { return {50, heightForWidth(std::max(50, width()))}; }

void LeadInText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    document_.setTextWidth(width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, ui::color(OrvanColor::textSecondary, this));
    document_.documentLayout()->draw(&painter, context);
}

WorkLineBox::WorkLineBox(const std::vector<WorkLine>& lines, const QString& lineName, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const WorkLine& line : lines) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 10, 14, 10);
        h->setSpacing(10);
        auto* symbolColumn = new QWidget(row);
        auto* v = new QVBoxLayout(symbolColumn);
        v->setContentsMargins(0, 2, 0, 0);
        v->setSpacing(0);
        v->addWidget(new SymbolView(QString::fromStdString(line.symbol), 12, line.color, 14, symbolColumn));
        v->addStretch(1);
        h->addWidget(symbolColumn, 0);
        auto* text = new LeadInText(line.bold, line.text, 2, row);
        text->setObjectName(lineName);
        h->addWidget(text, 1);
        layout->addWidget(row);
        rows_.push_back(row);
    }
}

void WorkLineBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor hairline = ui::color(OrvanColor::hairline, this);
    paintBox(painter, QRectF(rect()),
             {.fill = ui::color(OrvanColor::subtleFill, this), .line = hairline, .radius = 10, .lineInside = true});
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 1; i < rows_.size(); ++i) {
        painter.fillRect(QRect(0, rows_[i]->geometry().top(), width(), 1), hairline);
    }
}

}  // namespace orvan::ui

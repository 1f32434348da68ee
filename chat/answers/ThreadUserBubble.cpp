#include "chat/answers/ThreadUserBubble.h"

#include <QHBoxLayout>
#include <QResizeEvent>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "chat/answers/FlowRow.h"
#include "chat/answers/ThreadChip.h"
#include "chat/answers/ThreadColor.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {
namespace {

// The bubble's ground: radius 18 but for the bottom-right corner's 6.
class BubbleGround final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        constexpr double big = 18;
        constexpr double small = 6;
        QPainterPath path;
        path.moveTo(r.left() + big, r.top());
        path.lineTo(r.right() - big, r.top());
        path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
        path.lineTo(r.right(), r.bottom() - small);
        path.arcTo(QRectF(r.right() - 2 * small, r.bottom() - 2 * small, 2 * small, 2 * small), 0, -90);
        path.lineTo(r.left() + big, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * big, 2 * big, 2 * big), 270, -90);
        path.lineTo(r.left(), r.top() + big);
        path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
        path.closeSubpath();
        painter.fillPath(path, ui::color(ThreadColor::hoverFill, this));
    }
};

}  // namespace

ThreadUserBubble::ThreadUserBubble(const QString& text, std::vector<File> files, std::function<void()> copy,
                                   QWidget* parent)
    : QWidget(parent), copy_(std::move(copy)), plain_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    bubble_ = new BubbleGround(this);
    bubble_->setObjectName(QStringLiteral("userBubble"));
    bubble_->setMaximumWidth(maxWidth);
    auto* column = new QVBoxLayout(bubble_);
    column->setContentsMargins(14, 10, 14, 11);
    column->setSpacing(8);
    if (!files.empty()) {
        chips_ = new QWidget(bubble_);
        auto* flow = new FlowRow(6, chips_);
        for (const File& file : files)
            flow->addWidget(
                new ThreadChip(QStringLiteral("doc"), file.name, file.detail, false, {}, std::nullopt, chips_));
        column->addWidget(chips_);
    }
    if (!text.isEmpty()) {
        text_ = new QLabel(bubble_);
        text_->setObjectName(QStringLiteral("userText"));
        text_->setTextFormat(Qt::RichText);
        // The text itself is escaped: only the line spacing is markup.
        text_->setFont(ui::font(15));
        // 3 points between lines beyond the font's own spacing.
        const int lineHeight = QFontMetrics(text_->font()).lineSpacing() + 3;
        text_->setText(QStringLiteral("<div style=\"line-height: %1px; white-space: pre-wrap;\">%2</div>")
                           .arg(lineHeight)
                           .arg(text.toHtmlEscaped()));
        text_->setWordWrap(true);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text_->setContextMenuPolicy(Qt::NoContextMenu);
        text_->setAccessibleName(text);
        column->addWidget(text_);
    }
    bubble_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(bubble_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { showMenu(at); });
}

void ThreadUserBubble::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!text_) return;
    // The text colour of the appearance the bubble is shown in.
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, ui::color(ThreadColor::text, this));
    text_->setPalette(p);
}

int ThreadUserBubble::bubbleWidth(int width) const {
    constexpr int paddings = 28;
    int natural = 0;
    if (chips_) natural = std::max(natural, chips_->layout()->sizeHint().width());
    if (text_) {
        const QFontMetrics metrics(text_->font());
        for (const QString& line : plain_.split(QLatin1Char('\n')))
            natural = std::max(natural, metrics.horizontalAdvance(line) + 2);
    }
    return std::max(0, std::min({natural + paddings, maxWidth, width}));
}

int ThreadUserBubble::bubbleHeight(int bubbleWidth) const {
    const int inner = std::max(0, bubbleWidth - 28);
    int height = 10 + 11;
    int parts = 0;
    if (chips_) {
        height += chips_->layout()->heightForWidth(inner);
        ++parts;
    }
    if (text_) {
        height += text_->heightForWidth(inner);
        ++parts;
    }
    return height + (parts == 2 ? 8 : 0);
}

int ThreadUserBubble::heightForWidth(int width) const { return bubbleHeight(bubbleWidth(width)); }

QSize ThreadUserBubble::sizeHint() const {
    const int width = bubbleWidth(maxWidth);
    return {width, bubbleHeight(width)};
}

QSize ThreadUserBubble::minimumSizeHint() const { return {0, 0}; }

void ThreadUserBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = bubbleWidth(width());
    bubble_->setGeometry(width() - w, 0, w, bubbleHeight(w));
}

QStringList ThreadUserBubble::menuItems() const {
    if (!copy_) return {};
    return {QStringLiteral("Copy")};
}

void ThreadUserBubble::showMenu(const QPoint& at) {
    if (!copy_) return;  // a menu without items is not shown
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Copy"), this, [this] {
        if (copy_) copy_();
    });
    menu->popup(bubble_->mapToGlobal(at));
}

}  // namespace orvan

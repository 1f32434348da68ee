#include "ui/design/TextView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

TextView::TextView(const QString& text, const QFont& font, ColorRef color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), maxLines_(maxLines < 0 ? 0 : maxLines) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(maxLines_ != 1);
    setSizePolicy(policy);
    setAccessibleName(text);
}

TextView::~TextView() = default;

void TextView::forgetLayout() {
    layouts_.clear();
    naturalWidth_ = -1;
    shaped_.reset();
    painted_.clear();
    paintedWidth_ = -1;
}

void TextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
        heightsGiven_.clear();
        heightsUntracked_ = false;
    }
    QWidget::changeEvent(event);
}

void TextView::setText(const QString& text) {
    if (text == text_) return;
    const QSize hinted = sizeHint();
    text_ = text;
    forgetLayout();
    setAccessibleName(text);
    // A clock's next second or a count's next number is as wide as the one before: the window's layout is
    // asked again only when the text's size hint or one of the heights it gave differs.
    // The heights first: their layouts spare a wrapped text's hint the measuring of the whole text.
    bool resized = heightsUntracked_;
    for (std::size_t i = 0; !resized && i < heightsGiven_.size(); ++i)
        resized = heightAt(heightsGiven_[i].first) != heightsGiven_[i].second;
    resized = resized || sizeHint() != hinted;
    if (resized) {
        heightsGiven_.clear();
        heightsUntracked_ = false;
        updateGeometry();
    }
    update();
}

void TextView::setColor(ColorRef color) {
    color_ = color;
    update();
}

int TextView::lineHeight() const { return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing())); }

QStringList TextView::linesFor(double width) const {
    for (const auto& [w, lines] : layouts_)
        if (w == width) return lines;
    if (layouts_.size() >= 4) layouts_.erase(layouts_.begin());
    layouts_.emplace_back(width, layOut(width));
    return layouts_.back().second;
}

QStringList TextView::layOut(double width) const {
    QStringList lines;
    if (text_.isEmpty()) return lines;
    const QFontMetricsF metrics(font());
    if (maxLines_ == 1) {
        QString flat = text_;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << (naturalWidth() <= width ? flat : metrics.elidedText(flat, Qt::ElideRight, width));
        return lines;
    }
    if (!shaped_) {
        shaped_ = std::make_unique<QTextLayout>(text_, font());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        shaped_->setTextOption(option);
    }
    QTextLayout& layout = *shaped_;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const bool last = maxLines_ > 0 && lines.size() == maxLines_ - 1;
        if (last && line.textStart() + line.textLength() < text_.size()) {
            // The rest does not fit: cut it on this line.
            QString rest = text_.mid(line.textStart());
            rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList TextView::visibleLines() const { return linesFor(width()); }

double TextView::naturalWidth() const {
    if (naturalWidth_ < 0) {
        QString flat = text_;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        naturalWidth_ = QFontMetricsF(font()).horizontalAdvance(flat);
    }
    return naturalWidth_;
}

// Wrapped text reports one line: its real height comes from heightForWidth once the width is known, and
// laying it out at a guessed width first would only cost time.
QSize TextView::sizeHint() const {
    if (maxLines_ == 1) return {static_cast<int>(std::ceil(naturalWidth())), lineHeight()};
    // A text without line breaks that wraps at a width of at least kWrappedHintWidth + 20 is wider than the hint
    // on one line: its layout tells so without measuring the whole text again (a growing live draft).
    if (naturalWidth_ < 0 && !text_.contains(QLatin1Char('\n'))) {
        for (const auto& [width, lines] : layouts_)
            if (width >= kWrappedHintWidth + 20 && lines.size() >= 2) return {kWrappedHintWidth, lineHeight()};
    }
    return {std::min(static_cast<int>(std::ceil(naturalWidth())), kWrappedHintWidth), lineHeight()};
}

QSize TextView::minimumSizeHint() const { return {0, maxLines_ == 1 ? lineHeight() : 0}; }

bool TextView::hasHeightForWidth() const { return maxLines_ != 1; }

int TextView::heightAt(int width) const {
    const auto count = std::max<qsizetype>(1, linesFor(std::max(width, 1)).size());
    return static_cast<int>(count) * lineHeight();
}

int TextView::heightForWidth(int width) const {
    const int height = heightAt(width);
    const auto given = std::find_if(heightsGiven_.begin(), heightsGiven_.end(),
                                    [width](const std::pair<int, int>& h) { return h.first == width; });
    if (given != heightsGiven_.end()) {
        given->second = height;
    } else if (heightsGiven_.size() < kHeightsKept) {
        heightsGiven_.emplace_back(width, height);
    } else {
        heightsUntracked_ = true;
    }
    return height;
}

void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color(color_, this));
    if (paintedWidth_ != width()) {
        painted_.clear();
        for (const QString& line : linesFor(width())) {
            QStaticText text(line);
            text.setTextFormat(Qt::PlainText);
            text.prepare(QTransform(), font());
            painted_.push_back(std::move(text));
        }
        paintedWidth_ = width();
    }
    const QFontMetricsF metrics(font());
    const int height = lineHeight();
    // A single line sits in the middle of a taller widget; wrapped text starts at the top.
    double y = painted_.size() == 1 ? (this->height() - height) / 2.0 : 0;
    for (const QStaticText& line : painted_) {
        painter.drawStaticText(QPointF(0, y + (height - metrics.height()) / 2.0), line);
        y += height;
    }
}

}  // namespace orvan::ui

#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// Text in one palette colour, laid out to the widget's width and aligned to the leading edge.
// maxLines 1: one line, cut with an ellipsis when too narrow. maxLines n > 1: wraps to at most n lines, the
// last one cut with an ellipsis. maxLines 0: wraps to as many lines as the text needs (the height follows
// the width). The colour is resolved while painting, for the widget's appearance.
class TextView : public QWidget {
public:
    TextView(const QString& text, const QFont& font, ColorRef color, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(ColorRef color);
    // The text as drawn now: the lines at the current width, after cutting.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(double width) const;
    int lineHeight() const;

    QString text_;
    ColorRef color_;
    int maxLines_;
};

}  // namespace orvan::ui

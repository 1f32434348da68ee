#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// Text wrapped at a fixed width, each line at the leading edge or centred, in one palette colour, with extra
// space between the lines; as high as its lines. Wrapped for one width: its owner lays it out anew (setWidth)
// for another, so it never holds a window wide.
class WrappedText final : public QWidget {
public:
    WrappedText(const QString& text, const QFont& font, ColorRef color, double lineSpacing, int width, bool centred,
                QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const QStringList& lines() const { return lines_; }
    void setText(const QString& text);
    void setWidth(int width);

    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return {0, hint_.height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double lineHeight() const;
    void wrap();

    QString text_;
    ColorRef color_;
    double lineSpacing_;
    int width_;
    bool centred_;
    QStringList lines_;
    QSize hint_;
};

}  // namespace orvan::ui

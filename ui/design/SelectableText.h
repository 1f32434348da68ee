#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "ui/design/OrvanPalette.h"

class QTextLayout;

namespace orvan::ui {

// Wrapping text a person can select and copy, in one palette colour, with `lineSpacing` points of extra room
// between its lines; the height follows the width. A drag selects (Shift+click extends), a double click selects
// a word, Ctrl+A all of it, and Ctrl+C copies the selection. It lays its text out only when it is measured or
// painted, once for each width asked about, so a row of text built but never shown costs no layout; the text as
// painted is kept, so painting it again where it moved (a list scrolling) draws no glyphs anew.
class SelectableText : public QWidget {
public:
    SelectableText(const QString& text, const QFont& font, ColorRef color, double lineSpacing,
                   QWidget* parent = nullptr);
    ~SelectableText() override;

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(ColorRef color);
    double lineSpacing() const { return lineSpacing_; }

    // The selection: positions in the text, from where it began to where it ends now (either way round).
    void select(int anchor, int position);
    QString selectedText() const;
    bool hasSelection() const { return anchor_ != position_; }
    // The lines and their tops at the current width.
    int lineCount() const;
    std::vector<double> lineTops() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The text laid out at `width` (kept until another width or text is asked for).
    QTextLayout& laidOut(double width) const;
    // The height at `width`: from the heights measured so far, else laid out.
    int measured(int width) const;
    double pitch() const;
    int positionAt(const QPointF& point) const;
    void forget();

    QString text_;
    ColorRef color_;
    double lineSpacing_;
    int anchor_ = 0;
    int position_ = 0;
    mutable std::unique_ptr<QTextLayout> layout_;  // shaped once, wrapped at the width last asked for
    mutable double laidOutWidth_ = -1;
    mutable std::vector<std::pair<int, int>> heights_;  // (width, height), the last few asked for
    QPixmap painted_;                                   // the text without a selection, as last painted
    QRgb paintedInk_ = 0;
};

}  // namespace orvan::ui

#pragma once

#include <QFont>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <memory>

#include <utility>
#include <vector>

#include "ui/design/OrvanPalette.h"

class QTextLayout;

namespace orvan::ui {

// Text in one palette colour, laid out to the widget's width and aligned to the leading edge.
// maxLines 1: one line, cut with an ellipsis when too narrow. maxLines n > 1: wraps to at most n lines, the
// last one cut with an ellipsis. maxLines 0: wraps to as many lines as the text needs (the height follows
// the width). The colour is resolved while painting, for the widget's appearance.
class TextView : public QWidget {
public:
    TextView(const QString& text, const QFont& font, ColorRef color, int maxLines, QWidget* parent = nullptr);
    ~TextView() override;

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(ColorRef color);
    const ColorRef& textColor() const { return color_; }
    // The text as drawn now: the lines at the current width, after cutting.
    QStringList visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(double width) const;
    int heightAt(int width) const;
    QStringList layOut(double width) const;
    int lineHeight() const;
    double naturalWidth() const;
    void forgetLayout();

    QString text_;
    ColorRef color_;
    int maxLines_;
    // Layouts are asked for again and again at the same widths while a window is laid out: the last few are
    // kept until the text or the font changes.
    mutable std::vector<std::pair<double, QStringList>> layouts_;
    // The heights given to layouts since they were last told that the size changed, by width: a new text that
    // keeps its size hint and every one of these heights leaves every layout as it stands.
    mutable std::vector<std::pair<int, int>> heightsGiven_;
    mutable bool heightsUntracked_ = false;  // more widths were asked than are kept: a new text tells the layouts
    static constexpr std::size_t kHeightsKept = 8;
    static constexpr int kWrappedHintWidth = 280;  // the widest a wrapped text's size hint asks for
    mutable double naturalWidth_ = -1;
    mutable std::unique_ptr<QTextLayout> shaped_;  // shaped once, wrapped at any width
    std::vector<QStaticText> painted_;             // the lines as last painted, ready to draw again
    double paintedWidth_ = -1;
};

}  // namespace orvan::ui

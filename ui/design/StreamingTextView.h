#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/design/OrvanPalette.h"

class QTextLayout;

namespace orvan::ui {

// Text that grows while it streams in (an answer as it is written), wrapped to the widget's width in one palette
// colour. append() adds a piece: only the last paragraph is laid out again and only it (and what the piece
// added below it) is repainted, so each frame costs the same however long the text has grown. Paragraphs end at
// '\n'; the height follows the width.
class StreamingTextView : public QWidget {
public:
    StreamingTextView(const QFont& font, ColorRef color, QWidget* parent = nullptr);
    ~StreamingTextView() override;

    void append(const QString& piece);
    // Replaces the whole text (a new answer).
    void setText(const QString& text);
    QString text() const;
    std::size_t paragraphCount() const { return paragraphs_.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Paragraph;
    // Lays the paragraphs out at `width` where they are not yet; returns the total height.
    double layOut(double width) const;
    int lineHeight() const;

    ColorRef color_;
    std::vector<std::unique_ptr<Paragraph>> paragraphs_;
    mutable double laidOutWidth_ = -1;
    mutable std::size_t firstStale_ = 0;  // paragraphs from here on are laid out anew
    mutable std::vector<double> tops_;    // each paragraph's top at laidOutWidth_
    mutable double height_ = 0;
    // Heights at other widths a layout asks about (a scroll area tries its width with and without the scroll
    // bar): kept per paragraph, so that asking again measures only the paragraphs appended to.
    struct Measure {
        int width = 0;
        std::vector<double> heights;
        std::size_t valid = 0;  // paragraphs before this one are measured
        double total = 0;
    };
    mutable std::vector<Measure> measures_;
};

}  // namespace orvan::ui

#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "ui/design/OrvanPalette.h"

class QVBoxLayout;

namespace orvan::ui {

class TextView;
class SymbolView;

// A card: its rows stacked with no spacing on a subtleFill rounded rectangle (radius 12) with a 1-point
// hairline border inside its edge.
class OrvanCard : public QWidget {
public:
    explicit OrvanCard(QWidget* parent = nullptr);

    // Appends a row (or any content) below the others; the card takes ownership.
    void addRow(QWidget* row);
    // The fill's opacity, 1 unless the card floats over art (then 0.84).
    void setFillOpacity(double opacity) {
        fillOpacity_ = opacity;
        update();
    }

    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    double fillOpacity_ = 1;
};

struct OrvanCardRowModel {
    std::optional<std::string> symbol;  // system symbol at the leading edge
    ColorRef symbolColor = OrvanColor::textSecondary;
    std::string title;
    std::optional<std::string> subtitle;
    bool first = false;  // the card's first row: no divider above it
    double minHeight = 38;
    std::optional<int> subtitleLines;  // absent: the subtitle wraps as far as it needs
    int titleLines = 1;                // more: a long title wraps to that many lines before it is cut
    bool strong = false;               // semibold title
};

// One row of a card: a hairline divider (unless first), then, 12 points apart and centred vertically, the
// symbol (14 points in a 16-point column), the title (13 points, titleLines lines) over the subtitle (11.5 points,
// textTertiary, at most subtitleLines lines), and the trailing widget. Padded 8 above and below and 16 at
// the sides; at least minHeight tall.
class OrvanCardRow : public QWidget {
public:
    OrvanCardRow(OrvanCardRowModel model, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    const OrvanCardRowModel& model() const { return model_; }
    QWidget* divider() const { return divider_; }
    TextView* titleView() const { return title_; }
    TextView* subtitleView() const { return subtitle_; }
    SymbolView* symbolView() const { return symbol_; }

    static constexpr double spacing = 12;
    static constexpr double verticalPadding = 8;
    static constexpr double horizontalPadding = 16;
    static constexpr double symbolSize = 14;
    static constexpr double symbolColumn = 16;

private:
    OrvanCardRowModel model_;
    QWidget* divider_ = nullptr;
    SymbolView* symbol_ = nullptr;
    TextView* title_ = nullptr;
    TextView* subtitle_ = nullptr;
};

}  // namespace orvan::ui

#pragma once

#include <QWidget>

#include <functional>

namespace orvan::ui {

// A popover: a panel-coloured rounded rectangle with an arrow pointing at the middle of the anchor's bottom edge
// (or, when it fits only above the anchor, at the middle of its top edge), holding one content widget. It stays
// on the anchor's screen. It is a popup window: a click elsewhere or Escape closes it, and closing (however it
// happens) calls `closed` once. It deletes itself when closed.
class Popover final : public QWidget {
public:
    Popover(QWidget* anchor, QWidget* content, std::function<void()> closed);

    QWidget* content() const { return content_; }
    // Places the popover at its anchor, on screen, and shows it.
    void present();

    struct Placement {
        QPoint topLeft;
        bool above = false;  // the arrow is on the bottom edge
        int arrowX = 0;      // the arrow's tip, from the popover's left edge
        bool operator==(const Placement&) const = default;
    };
    // Where a popover of `size` stands for an anchor at `anchor` (global coordinates) on a screen whose free
    // area is `screen`: below the anchor when it fits there, else above when it fits there, else on the side
    // with more room; moved sideways to stay on the screen; the arrow keeps pointing at the anchor's middle.
    static Placement place(const QRect& anchor, const QSize& size, const QRect& screen);

    static constexpr double arrowHeight = 7;
    static constexpr double arrowHalfWidth = 9;
    static constexpr double cornerRadius = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* anchor_;
    QWidget* content_;
    Placement placement_;
    std::function<void()> closed_;
};

}  // namespace orvan::ui

#pragma once

#include <QWidget>

#include <functional>

namespace orvan::ui {

// A popover: a panel-coloured rounded rectangle with an arrow on its top edge pointing at the middle of the
// anchor's bottom edge, holding one content widget. It is a popup window: a click elsewhere or Escape closes
// it, and closing (however it happens) calls `closed` once. It deletes itself when closed.
class Popover final : public QWidget {
public:
    Popover(QWidget* anchor, QWidget* content, std::function<void()> closed);

    QWidget* content() const { return content_; }
    // Places the arrow's tip on the middle of the anchor's bottom edge and shows the popover.
    void present();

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
    std::function<void()> closed_;
};

}  // namespace orvan::ui

#pragma once

#include <QPointer>
#include <QWidget>

namespace orvan::ui {

// The keyboard focus ring. A control opts in with FocusRing::follow(control, radius); while it holds
// keyboard focus (reached with Tab, a shortcut or by the program, not handed over by a window that has just
// opened, until the keyboard has moved focus in that window) one ring is drawn over its window: a rounded rectangle 5
// points outside the control with corner radius `radius` + 3.5, stroked 3 points wide inside its edge in `focusRing`.
// The ring lets every click through, also where it has a window of its own (a native child, as every child of a
// window becomes once one of them needs a native window), and is hidden from accessibility.
class FocusRing final : public QWidget {
public:
    // Marks `control` as drawing the ring with the given corner radius of its own shape.
    static void follow(QWidget* control, double radius);
    // The ring of the control that has focus in that window, or nullptr (for tests).
    static FocusRing* shownIn(const QWidget* window);
    // Shows the ring around a control that has just taken keyboard focus; hides it when it loses focus.
    static void showFor(QWidget* control);
    static void hideFor(QWidget* control);
    // Gives `control` the focus of its window as that opens or shows a dialog in it, with the ring drawn from the
    // start: the control is where Return goes (a dialog's default action), and the person sees it before any key.
    static void openWith(QWidget* control);

    QWidget* target() const { return target_; }
    double radius() const { return radius_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QWidget* window);
    void attach(QWidget* target, double radius);
    void detach();
    void place();
    void letInputThrough();

    QPointer<QWidget> target_;
    QList<QPointer<QWidget>> watched_;
    double radius_ = 8;
};

}  // namespace orvan::ui

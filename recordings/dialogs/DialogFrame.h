#pragma once

// The card that holds the import and translate dialogs (a fixed width, the height following the content; its title
// row is DialogTitle.h), and the dialogs' panel and shadow. It keeps no state: the dialog gives what it shows.

#include <QWidget>

#include <functional>

class QColor;
class QLayout;
class QVBoxLayout;

namespace orvan {

class DialogFrame : public QWidget {
public:
    explicit DialogFrame(double width, QWidget* parent = nullptr);

    // Appends a piece below the others (14 points apart); the frame takes ownership.
    void addPiece(QWidget* piece);
    void addPiece(QLayout* piece);

    static constexpr double cornerRadius = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_;
};

// Paints the dialogs' own rounded panel: fill, a 1-point border inside the edge.
void paintDialogPanel(QWidget& widget, double radius, const QColor& fill, const QColor& border);
// Each time `dialog` shows, the control `first` names then takes the focus with its ring: the dialog's default
// action, or what dismisses it when it has none, so that Return presses what the person sees marked.
void focusWhenShown(QWidget& dialog, std::function<QWidget*()> first);
// The drop shadow of a dialog: black at `opacity`, `blur` wide, `down` points below.
void addDialogShadow(QWidget& widget, double opacity, double blur, double down);

}  // namespace orvan

#pragma once

// The card that holds the import and translate dialogs (a fixed width, the height following the content) and
// their title row (title, wrapping subtitle, close control). Neither keeps state: the dialog gives what they
// show and what the close control does.

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace orvan::ui {
class TextView;
class OrvanIconButton;
}  // namespace orvan::ui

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

class DialogTitle : public QWidget {
public:
    DialogTitle(const QString& title, const QString& subtitle, std::function<void()> close, QWidget* parent = nullptr);

    ui::TextView* titleView() const { return title_; }
    ui::TextView* subtitleView() const { return subtitle_; }
    ui::OrvanIconButton* closeButton() const { return close_; }

private:
    ui::TextView* title_;
    ui::TextView* subtitle_;
    ui::OrvanIconButton* close_;
};

// A dialog laid over a page outside any layout (the recordings section sizes and centres it once): it takes the
// size its content asks for whenever that changes, a row shown later for one, and keeps its centre where it was.
class OverlayDialog : public QWidget {
public:
    explicit OverlayDialog(QWidget* parent = nullptr);
    // Holds the dialog's content, one widget below the other.
    QVBoxLayout* column() const { return column_; }

protected:
    bool event(QEvent* event) override;

private:
    QVBoxLayout* column_;
};

// Paints the dialogs' own rounded panel: fill, a 1-point border inside the edge.
void paintDialogPanel(QWidget& widget, double radius, const QColor& fill, const QColor& border);
// The drop shadow of a dialog: black at `opacity`, `blur` wide, `down` points below.
void addDialogShadow(QWidget& widget, double opacity, double blur, double down);

}  // namespace orvan

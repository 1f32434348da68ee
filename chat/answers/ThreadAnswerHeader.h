#pragma once

// ThreadAnswerHeader: the line above an answer: the mark, "Orvan" and the running turn's state (with a pulsing
// dot) or else a short status line. For assistive technologies one element "Orvan" whose value is the state,
// else the line.

#include <QWidget>

#include <optional>

namespace orvan {

namespace ui {
class PulsingDot;
class TextView;
}  // namespace ui

class ThreadAnswerHeader : public QWidget {
public:
    ThreadAnswerHeader(std::optional<QString> line, std::optional<QString> state, QWidget* parent = nullptr);

    // Updates in place (a running turn's state changes often).
    void set(std::optional<QString> line, std::optional<QString> state);
    QString value() const;  // the accessibility value

    ui::PulsingDot* dot() const { return dot_; }
    ui::TextView* stateView() const { return state_; }
    ui::TextView* lineView() const { return line_; }

private:
    std::optional<QString> lineText_;
    std::optional<QString> stateText_;
    QWidget* statePair_;
    ui::PulsingDot* dot_;
    ui::TextView* state_;
    ui::TextView* line_;
};

}  // namespace orvan

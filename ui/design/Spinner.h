#pragma once

#include <QTimer>
#include <QWidget>

namespace orvan::ui {

// An indeterminate progress indicator at the small size (16 points): twelve spokes in textSecondary, the bright
// one going round while it is on screen. `label` is what assistive technologies read.
class Spinner final : public QWidget {
public:
    explicit Spinner(const QString& label, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

}  // namespace orvan::ui

#pragma once

// The microphone's live level on the new-recording sheet: ten bars of fixed heights, green up to the level.
//
// objectNames: "levelMeter".

#include <QWidget>

#include <string>

namespace orvan {

class LevelMeter : public QWidget {
public:
    explicit LevelMeter(QWidget* parent = nullptr);
    void setLevel(double level);
    double level() const { return level_; }
    // How many bars are lit at a level (bar i lights while i / 10 is below it).
    static int litBars(double level);
    // "42 %" for 0.426.
    static std::string valueText(double level);
    QSize sizeHint() const override { return {48, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
};

}  // namespace orvan

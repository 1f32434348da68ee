#pragma once

// The strip of recent input levels on the recorder page: one madder bar per level, at full opacity while live.
//
// objectNames: "levels".

#include <QWidget>

#include <vector>

namespace orvan {

class Waveform : public QWidget {
public:
    explicit Waveform(QWidget* parent = nullptr);
    void set(const std::vector<double>& levels, bool live);
    const std::vector<double>& levels() const { return levels_; }
    bool live() const { return live_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> levels_;
    bool live_ = false;
};

}  // namespace orvan

#pragma once

// InsertFailedBanner: the amber banner under an answer whose insert into the front app failed: the failure
// text, "Open System Settings" when missing accessibility trust was the cause (and the caller can open those
// settings), and "Copy instead". It changes nothing itself; the caller's actions clear the failure.

#include <QWidget>

#include <functional>

namespace orvan {

namespace ui {
class OrvanButton;
class TextView;
}  // namespace ui

class InsertFailedBanner : public QWidget {
public:
    InsertFailedBanner(const QString& text, bool needsAccessibility, std::function<void()> openSettings,
                       std::function<void()> copy, QWidget* parent = nullptr);

    ui::OrvanButton* settingsButton() const { return settings_; }
    ui::OrvanButton* copyButton() const { return copy_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::TextView* text_;
    ui::OrvanButton* settings_ = nullptr;
    ui::OrvanButton* copy_;
};

}  // namespace orvan

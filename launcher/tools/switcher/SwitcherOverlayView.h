#pragma once

// The switcher panel's content: the grid of window cards with the selected one highlighted, the line about
// missing pictures and the key hint, over a rounded panel background. It renders the switcher's published
// state and turns a click on a card into a commit.

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

#include "base/Observable.h"
#include "launcher/tools/switcher/SwitchableWindow.h"

namespace orvan {

class WindowSwitcher;

// One window's card: the app icon and title, the picture (or the app icon in its place) and the app name,
// drawn at 220 x 180 and scaled to the size the layout gives.
class SwitcherCardView final : public QWidget {
public:
    SwitcherCardView(SwitchableWindow window, QWidget* parent);

    void setContent(std::optional<QImage> image, bool selected, QSizeF size);
    const SwitchableWindow& window() const { return window_; }
    bool isSelected() const { return selected_; }
    bool hasPicture() const { return image_.has_value(); }
    // The line under the picture: the app name, and " · Minimized" for a minimised window.
    QString caption() const;

    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SwitchableWindow window_;
    std::optional<QImage> image_;
    QIcon icon_;
    bool selected_ = false;
};

class SwitcherOverlayView final : public QWidget {
public:
    explicit SwitcherOverlayView(WindowSwitcher& switcher, QWidget* parent = nullptr);

    // The cards in grid order.
    const std::vector<SwitcherCardView*>& cards() const { return cards_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    void place();

    WindowSwitcher& switcher_;
    std::vector<SwitcherCardView*> cards_;
    std::vector<std::string> shownIds_;
    Observable::Subscription subscription_;
};

// A window's picture as an image.
QImage pictureImage(const WindowPicture& picture);

}  // namespace orvan

#pragma once

// The switcher panel's content: the grid of window cards with the selected one highlighted, the line about
// missing pictures and the key hint, over a rounded panel background. It renders the switcher's published
// state and turns a click on a card into a commit.

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "launcher/tools/switcher/SwitchableWindow.h"

namespace orvan {

class WindowSwitcher;

// One window's card: the app icon and title, the picture (or the app icon in its place) and the app name,
// drawn at 220 x 180 and scaled to the size the layout gives. The overlay keeps its cards from session to
// session and hands each one the window of its grid cell, so a card is updated in place, not made again.
class SwitcherCardView final : public QWidget {
public:
    SwitcherCardView(SwitchableWindow window, QWidget* parent);

    // Another window for this card (or the same one, read again): only what differs is redone.
    void setWindow(const SwitchableWindow& window);
    // `picture` is the switcher's picture of the window, if any; `windowIcon` the icon the window gives
    // itself, which the card shows when the icon theme has none of the app's. Each is turned into an image
    // once, not at every change of the session.
    void setContent(const WindowPicture* picture, const WindowPicture* windowIcon, bool selected, QSizeF size);
    const SwitchableWindow& window() const { return window_; }
    bool isSelected() const { return selected_; }
    bool hasPicture() const { return !image_.isNull(); }
    // The app's icon the card draws, from the icon theme or the window's own; null when it has none.
    const QIcon& icon() const { return icon_; }
    // The line under the picture: the app name, and " · Minimized" for a minimised window.
    QString caption() const;

    std::function<void()> clicked;

    // Finds and loads the fonts cards draw with (the first use of a font reads the system's font list).
    static void loadFonts();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOutTexts();

    SwitchableWindow window_;
    QImage image_;
    // The picture the image was made from (its pixels' address and size), so an unchanged one is kept.
    const void* pictureSource_ = nullptr;
    QSize pictureSize_;
    // The app's icon from the icon theme, and the icon drawn: that one, else the window's own.
    QIcon themeIcon_;
    QIcon icon_;
    const void* iconSource_ = nullptr;
    bool selected_ = false;
    // The title and caption elided to the card's design width and laid out once, when the window changes.
    QFont titleFont_;
    QFont captionFont_;
    QStaticText shownTitle_;
    QStaticText shownCaption_;
    double titleTop_ = 0;
    bool textsDirty_ = true;
};

class SwitcherOverlayView final : public QWidget {
public:
    explicit SwitcherOverlayView(WindowSwitcher& switcher, QWidget* parent = nullptr);

    // The cards of the session's windows, in grid order.
    const std::vector<SwitcherCardView*>& cards() const { return cards_; }
    // The preview status line as the panel draws it, cut to the panel's width (empty without a status).
    QString statusLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    // Gives each window a card, in grid order.
    void assign(const std::vector<SwitchableWindow>& windows);
    void place();

    WindowSwitcher& switcher_;
    // Every card made so far: those of the session's windows are shown, the rest wait hidden.
    std::vector<SwitcherCardView*> pool_;
    std::vector<SwitcherCardView*> cards_;
    std::optional<std::string> shownStatus_;
    QSize shownSize_;
    Observable::Subscription subscription_;
};

// A window's picture as an image.
QImage pictureImage(const WindowPicture& picture);

}  // namespace orvan

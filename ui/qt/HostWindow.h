#pragma once

#include <QString>
#include <QWidget>

namespace orvan::ui {

// The window flags of a small dialog that floats over the app's windows (a confirmation, the sign-out
// decision): framed by the desktop, with its title bar, border and shadow, so that it never melts into the
// window behind; without window buttons, since it ends through its own buttons (and Escape).
Qt::WindowFlags floatingDialogFlags(bool aboveOtherWindows = false);

// A small one-off window of the shell that hosts one view on the palette's `panel` colour: presented
// centred on the screen the first time, brought forward when presented again, and only hidden (never
// destroyed) when the person closes it, so it keeps its view and state for the next time.
class HostWindow : public QWidget {
public:
    HostWindow(QWidget* content, const QString& title, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // Shows the window (centred on the first showing), raises it and makes it active.
    void present();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    bool placed_ = false;
};

}  // namespace orvan::ui

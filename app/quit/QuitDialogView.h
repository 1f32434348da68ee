#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "app/quit/QuitDialogContent.h"

namespace orvan {

namespace ui {
class HostWindow;
}  // namespace ui

// The quit dialog's content view: the header, the list of running work and the two buttons, on the
// palette's panel colour. `answer` gets true for quit, false for stay, once per press.
class QuitDialogView final : public QWidget {
public:
    QuitDialogView(const QuitWork& work, std::function<void(bool)> answer, QWidget* parent = nullptr);

    // Puts the focus where the dialog opens with it: on "Quit", which Return presses; with a recording, where
    // Return presses nothing (the view itself), Tab going on to the buttons. Before its window shows, it is where
    // the focus goes once the window is active.
    void focusDefault();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* defaultFocus_ = nullptr;
};

// The quit dialog as the quit decision opens it: the view in a window of its own, modal to the whole app while
// the work it lists runs. At most one is open; opening another replaces it.
class QuitDialog {
public:
    QuitDialog();
    ~QuitDialog();
    QuitDialog(const QuitDialog&) = delete;
    QuitDialog& operator=(const QuitDialog&) = delete;

    // Opens the dialog for the work; `answer` gets true for quit, false for stay.
    void open(const QuitWork& work, std::function<void(bool quit)> answer);
    // Closes the open dialog, if any (it goes once the event loop comes back to it).
    void close();
    ui::HostWindow* window() const { return window_.get(); }

private:
    std::unique_ptr<ui::HostWindow> window_;
};

}  // namespace orvan

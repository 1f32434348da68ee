#pragma once

// The copy confirmation's capsule and the floating window that shows it (see CopyConfirmation.h).

#include <QPointer>
#include <QString>
#include <QWidget>

#include "launcher/chat/CopyConfirmation.h"

#include <memory>

class QPropertyAnimation;

namespace orvan {

namespace ui {
class QtSpokenAnnouncer;
}

// The capsule: a check mark (green) or an exclamation mark in a circle (red) and the words, 32 points high,
// 14 points of room left and right, on the raised surface with a 1-point border, inside 4 points of clear
// margin for the window's shadow. Only the words are read by assistive technologies.
class CopyConfirmationView : public QWidget {
public:
    CopyConfirmationView(const QString& words, bool failed, QWidget* parent = nullptr);

    void setContent(const QString& words, bool failed);
    const QString& words() const { return words_; }
    bool failed() const { return failed_; }
    // The symbol drawn before the words.
    const char* symbol() const { return failed_ ? "exclamationmark.circle" : "checkmark"; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString words_;
    bool failed_ = false;
};

// The one window of the confirmation: frameless, above other windows, never focused or activated, and
// transparent to the pointer (clicks reach the window below). Made on first use and kept. Where a compositor
// runs it is see-through around the capsule and fades in and out; on a desktop without one a see-through window
// shows black where it is clear, so the window is opaque in the capsule's colours and cut to the capsule's shape,
// and it appears and goes without fading (the desktop cannot fade it). The window is made again for the form in
// force when that changes.
class CopyConfirmationPanel final : public CopyConfirmationSurface {
public:
    CopyConfirmationPanel();
    ~CopyConfirmationPanel() override;

    std::pair<double, double> prepare(const std::string& words, bool failed) override;
    void showAndFadeIn(double x, double y, double width, double height, double seconds) override;
    void fadeOut(double seconds, std::function<void()> done) override;
    void orderOut() override;

    // The window, none before the first confirmation.
    QWidget* window() const { return window_; }
    // Whether the window is the see-through form.
    bool translucent() const { return translucent_; }
    CopyConfirmationView* view() const { return view_; }

private:
    void ensureWindow();
    void fade(double to, double seconds, std::function<void()> done);

    QPointer<QWidget> window_;
    QPointer<CopyConfirmationView> view_;
    QPointer<QPropertyAnimation> animation_;
    bool translucent_ = false;
};

// The confirmation as a module shows it: its window, voice and timing, made on first use, over one of the app's
// windows.
class WindowCopyConfirmation final {
public:
    explicit WindowCopyConfirmation(RunLoop& loop);
    ~WindowCopyConfirmation();
    WindowCopyConfirmation(const WindowCopyConfirmation&) = delete;
    WindowCopyConfirmation& operator=(const WindowCopyConfirmation&) = delete;

    // Says the words over `window` (where it is or was last shown) and from it to screen readers; with no window
    // they are only spoken, from the window last given.
    void present(const std::string& words, bool failed, QWidget* window);
    // The capsule's window; none before the first confirmation.
    const CopyConfirmationPanel* panel() const { return panel_.get(); }

private:
    RunLoop& loop_;
    std::unique_ptr<ui::QtSpokenAnnouncer> spoken_;
    std::unique_ptr<CopyConfirmationPanel> panel_;
    std::unique_ptr<CopyConfirmation> confirmation_;
};

}  // namespace orvan

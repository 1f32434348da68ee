#pragma once

// The sign-out dialog: its content view, and the one dialog panel of the process that opens over the work
// gathered when it opens and hands the person's answer on.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "account/views/SignOutWork.h"

namespace orvan {

// The dialog's content: the header, the unfinished work, and the buttons, 372 wide on the palette's panel
// colour; dragging its background moves its window. `answer` gets each press (Escape, or closing its window
// from the frame, cancels; Return signs out, but never finishes a recording).
class SignOutDialogView final : public QWidget {
public:
    SignOutDialogView(const SignOutWork& work, std::function<void(SignOutChoice)> answer, QWidget* parent = nullptr);

    const SignOutWork& work() const { return work_; }
    // Closing the window no longer answers: the dialog is done with this view.
    void forgetAnswer() { answer_ = nullptr; }
    // Puts the focus where the dialog opens with it: on "Sign out", which Return presses; with a recording, where
    // Return presses nothing (the view itself), Tab going on to the buttons. Before the window shows, it is where
    // the focus goes once the window is active.
    void focusDefault();

    static constexpr int kWidth = 372;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    SignOutWork work_;
    std::function<void(SignOutChoice)> answer_;
    QWidget* defaultFocus_ = nullptr;
};

// Opens the dialog before signing out, one at a time: a further show() brings the open dialog forward with
// the work it showed first. An answer closes the panel, then is carried out by SignOutDecision.
class SignOutDialog {
public:
    SignOutDialog(SignOutSources& sources, Clock& clock, Executor& loop);
    ~SignOutDialog();
    SignOutDialog(const SignOutDialog&) = delete;
    SignOutDialog& operator=(const SignOutDialog&) = delete;

    void show();
    void handle(SignOutChoice choice);

    // The open panel, or nullptr.
    SignOutDialogView* panel() const { return panel_; }

private:
    SignOutSources& sources_;
    SignOutDecision decision_;
    QPointer<SignOutDialogView> panel_;
};

}  // namespace orvan

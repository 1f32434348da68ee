#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <string>

namespace orvan {

// The multi-line text field of the chat composer: plain text bound to the chat's draft, Return (or keypad
// Enter) sends unless Shift is held or an input method is still composing, Shift-Return starts a new line,
// Tab and Shift-Tab move the keyboard focus. It takes the focus when it comes into a window while editable.
// objectName "chatComposer"; accessible name "Message".
class ChatComposer : public QPlainTextEdit {
public:
    // `fontSize` is applied once, here.
    explicit ChatComposer(double fontSize, QWidget* parent = nullptr);

    // The composer's inputs: the draft (replaced only when it differs, so the insertion point survives
    // typing), whether it can be edited, what Return does and where each edit goes.
    void update(const std::string& text, bool enabled, std::function<void()> onSend,
                std::function<void(std::string)> onEdit);

    bool composing() const { return composing_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> send_;
    std::function<void(std::string)> edit_;
    bool composing_ = false;
    bool updating_ = false;
    QWidget* focusedIn_ = nullptr;  // the window it last asked the focus in
};

}  // namespace orvan

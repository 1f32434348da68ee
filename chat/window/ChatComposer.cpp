/*
 * Keeps a plain-text editor and the chat's draft in step and decides which keys type, send or move
 * the focus. The owner pushes the draft and callbacks in through update; typing comes back out
 * through the edit callback, and a flag stops the pushed text from returning as an edit. Input
 * method events set the composing state that the key handler consults before it sends or moves the
 * focus.
 */
#include "chat/window/ChatComposer.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan {

ChatComposer::ChatComposer(double fontSize, QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("chatComposer");
    setAccessibleName("Message");
    setFont(ui::font(fontSize));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    document()->setDocumentMargin(0);
    setViewportMargins(3, 5, 3, 5);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (updating_ || !edit_) return;
        edit_(toPlainText().toStdString());
    });
}

void ChatComposer::update(const std::string& text, bool enabled, std::function<void()> onSend,
                          std::function<void(std::string)> onEdit) {
    send_ = std::move(onSend);
    edit_ = std::move(onEdit);
    const QString wanted = QString::fromStdString(text);
    if (toPlainText() != wanted) {
        // setPlainText emits textChanged before it returns; without the flag the draft just
        // received would be reported back as the person's edit.
        updating_ = true;
        setPlainText(wanted);
        moveCursor(QTextCursor::End);
        updating_ = false;
    }
    setReadOnly(!enabled);
}

void ChatComposer::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // These modifiers exempt only Tab from moving the focus; Return ignores them, so Ctrl-Return
    // sends like a bare Return.
    const bool command = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    const int key = event->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !command && !composing_) {
        // QPlainTextEdit's own step keeps the focus while Tab types; the widget's moves it.
        QWidget::focusNextPrevChild(!(shift || key == Qt::Key_Backtab));
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !shift) {
        // While an input method composes, Return belongs to it: nothing is sent and no line is cut short.
        if (!composing_ && send_) send_();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatComposer::inputMethodEvent(QInputMethodEvent* event) {
    // A commit event carries an empty preedit string, so composing ends before the base class
    // inserts the text and the edit callback runs.
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void ChatComposer::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    // Hiding and showing the same window again leaves the focus where it was; only a move into
    // another window asks for it.
    if (window() == focusedIn_) return;
    focusedIn_ = window();
    // Once the window has put the view in place: an editable composer takes the focus.
    QTimer::singleShot(0, this, [editor = QPointer<ChatComposer>(this)] {
        if (editor && !editor->isReadOnly() && editor->window()) editor->setFocus(Qt::OtherFocusReason);
    });
}

void ChatComposer::paintEvent(QPaintEvent* event) {
    const QColor text = ui::color(OrvanColor::textPrimary, this);
    // Setting the palette schedules a repaint, so it happens only when the colour has really
    // changed; unconditionally, each paint would cause the next.
    if (palette().color(QPalette::Text) != text) {
        QPalette colors = palette();
        colors.setColor(QPalette::Text, text);
        colors.setColor(QPalette::PlaceholderText, ui::color(OrvanColor::textTertiary, this));
        setPalette(colors);
    }
    QPlainTextEdit::paintEvent(event);
}

}  // namespace orvan

#include "ui/design/TextArea.h"

#include <QKeyEvent>

#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"

namespace orvan::ui {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent) {
    setFont(ui::font(13));
    setFrameShape(QFrame::NoFrame);
    setStyleSheet("QPlainTextEdit { background: transparent; border: none; }");
}

void TextArea::keyPressEvent(QKeyEvent* event) {
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        event->accept();
        QWidget::focusNextPrevChild(!back);  // the text view's own refuses while Tab types
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextArea::paintEvent(QPaintEvent* event) {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color(OrvanColor::textPrimary, this));
    colours.setColor(QPalette::Highlight, color(OrvanColor::selection, this));
    colours.setColor(QPalette::HighlightedText, color(OrvanColor::textPrimary, this));
    if (colours != palette()) setPalette(colours);
    QPlainTextEdit::paintEvent(event);
}

}  // namespace orvan::ui

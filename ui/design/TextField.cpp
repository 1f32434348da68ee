#include "ui/design/TextField.h"

#include "ui/design/PaletteQt.h"

namespace orvan::ui {

TextField::TextField(QWidget* parent) : QLineEdit(parent) { applyColours(); }

void TextField::applyColours() {
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color(OrvanColor::textPrimary, this));
    colours.setColor(QPalette::PlaceholderText, color(OrvanColor::textSecondary, this));
    colours.setColor(QPalette::Highlight, color(OrvanColor::selection, this));
    colours.setColor(QPalette::HighlightedText, color(OrvanColor::textPrimary, this));
    if (colours != palette()) setPalette(colours);
}

void TextField::paintEvent(QPaintEvent* event) {
    applyColours();
    QLineEdit::paintEvent(event);
}

}  // namespace orvan::ui

/*
 * Builds the rename dialog as one column and keeps its palette in step with the appearance in
 * force. The two buttons end it through QDialog's accept() and reject(), and each paint runs
 * applyColours() again before filling the window.
 */
#include "recordings/screens/RenamePrompt.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "recordings/screens/RecordingsColors.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextField.h"
#include "ui/design/TextView.h"
#include "ui/qt/Fonts.h"

namespace orvan {

namespace C = RecordingsColors;

RenamePrompt::RenamePrompt(const Text& text, QWidget* parent) : QDialog(parent) {
    setWindowTitle(text.title);
    // The dialog deletes itself on closing, so it must be made with new, and the field's text has
    // to be read while accepted() is handled, not later.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    column->addWidget(new ui::TextView(text.title, ui::font(13, QFont::Bold), C::ink, 1, this));
    if (!text.informative.isEmpty())
        column->addWidget(new ui::TextView(text.informative, ui::font(11.5), C::inkSecondary, 0, this));
    field_ = new ui::TextField(this);
    field_->setText(text.name);
    field_->setFixedSize(280, 26);
    field_->setTextMargins(4, 0, 4, 0);
    column->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ui::OrvanButton("Cancel", {.kind = OrvanButtonKind::secondary, .height = 26, .fontSize = 12});
    cancel->setObjectName("cancelButton");
    auto* rename = new ui::OrvanButton("Rename", {.kind = OrvanButtonKind::primary, .height = 26, .fontSize = 12});
    rename->setObjectName("renameButton");
    // Return in the name field then presses Rename.
    rename->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, &QDialog::accept);
    applyColours();
}

void RenamePrompt::applyColours() {
    // The window's own fill and what the field and its frame draw with, for the parent window's appearance.
    const QColor panel = ui::color(OrvanColor::panel, this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, panel);
    colours.setColor(QPalette::WindowText, ui::color(C::ink, this));
    colours.setColor(QPalette::Base, ui::over(ui::color(C::neutral6, this), panel));
    colours.setColor(QPalette::Text, ui::color(C::ink, this));
    colours.setColor(QPalette::Button, panel);
    colours.setColor(QPalette::ButtonText, ui::color(C::ink, this));
    // Setting a palette asks for another paint, and this runs inside paintEvent(): without the
    // comparison each paint would cause the next one.
    if (colours != palette()) setPalette(colours);
}

// The fill is drawn here with the same panel colour the palette gets, so window and field change
// together.
void RenamePrompt::paintEvent(QPaintEvent*) {
    applyColours();
    QPainter painter(this);
    painter.fillRect(rect(), ui::color(OrvanColor::panel, this));
}

}  // namespace orvan

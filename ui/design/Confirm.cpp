#include "ui/design/Confirm.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include <utility>

#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/ModalPanel.h"

namespace orvan::ui {

namespace {

QMessageBox* made(const BoxText& text, QMessageBox::StandardButtons buttons, QWidget* parent) {
    auto* box = new QMessageBox(text.icon, text.title, text.text, buttons, parent);
    // Drawn in the colours of the window it is asked over (else the app's), not the desktop style's own.
    box->setPalette(windowPalette(parent != nullptr ? appearanceOf(parent) : effectiveAppearance()));
    // The words may name outside things (a chat, a file): shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    if (!text.informative.isEmpty()) box->setInformativeText(text.informative);
    for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

}  // namespace

QMessageBox* confirm(const BoxText& text, const QString& confirm, std::function<void(bool)> answered, QWidget* parent,
                     const QString& cancel) {
    QMessageBox* box = made(text, cancel.isEmpty() ? QMessageBox::Cancel : QMessageBox::NoButton, parent);
    // A question that waits for its answer is the modal panel of the window it is asked over.
    makeModalPanel(*box, parent, text.title);
    QPushButton* yes = box->addButton(confirm, QMessageBox::DestructiveRole);
    if (!cancel.isEmpty()) box->addButton(cancel, QMessageBox::RejectRole);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes, answered = std::move(answered)] {
        if (answered) answered(box->clickedButton() == yes);
    });
    box->open();
    return box;
}

QMessageBox* alert(const BoxText& text, QWidget* parent, const QPixmap* pixmap) {
    QMessageBox* box = made(text, QMessageBox::Ok, parent);
    if (pixmap != nullptr && !pixmap->isNull()) box->setIconPixmap(*pixmap);
    box->open();
    return box;
}

}  // namespace orvan::ui

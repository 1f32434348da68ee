#pragma once

// Questions and alerts in the desktop's message box, opened without waiting: `open()`, never `exec()` (a nested
// event loop would run the main loop's work inside the caller's stack). Each box deletes itself once closed, and is
// drawn in the appearance of the window it is asked over (else the app's).

#include <QMessageBox>
#include <QString>

#include <functional>

class QPixmap;
class QWidget;

namespace orvan::ui {

// What a box says: its icon, window title, text and informative text (none when empty).
struct BoxText {
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString title;
    QString text;
    QString informative;
};

// Asks whether to go on: a destructive button `confirm` and a cancel button (`cancel`, or the standard Cancel
// when empty). `answered` runs once when the box closes, with whether `confirm` was chosen. The box is modal to
// `parent`'s window when there is one.
QMessageBox* confirm(const BoxText& box, const QString& confirm, std::function<void(bool confirmed)> answered,
                     QWidget* parent = nullptr, const QString& cancel = {});

// Tells something, with an OK button. `pixmap`, when given, stands in for the icon.
QMessageBox* alert(const BoxText& box, QWidget* parent = nullptr, const QPixmap* pixmap = nullptr);

}  // namespace orvan::ui

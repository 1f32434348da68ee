#pragma once

// RenamePrompt: the recording screens' window-modal prompt for a new name (a recording's, a speaker's): a title,
// an optional line that explains it, the name field and "Cancel" and "Rename" (default). Its window is a plain
// top-level dialog, so it draws itself in the palette of the appearance its parent window shows: the panel fill,
// the field's fill and the text colours, taken again at every paint so a change of appearance recolours it. It
// deletes itself once closed; accepted() tells of a Rename.

#include <QDialog>

class QLineEdit;

namespace orvan {

class RenamePrompt : public QDialog {
public:
    struct Text {
        QString title;        // also the window title
        QString informative;  // none when empty
        QString name;         // the field's text at first
    };

    RenamePrompt(const Text& text, QWidget* parent);

    QLineEdit* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();

    QLineEdit* field_;
};

}  // namespace orvan

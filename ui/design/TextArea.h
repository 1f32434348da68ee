#pragma once

#include <QPlainTextEdit>

namespace orvan::ui {

// A borderless editor of 13-point text on what lies behind it (a FieldFrame), in the palette's colours for the
// appearance it is shown in; they follow a change of appearance at the next paint. Tab types a tab, as text views
// do; Ctrl+Tab and Ctrl+Shift+Tab leave it for the next or the previous control, as Tab does elsewhere.
class TextArea final : public QPlainTextEdit {
public:
    explicit TextArea(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orvan::ui

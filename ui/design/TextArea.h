#pragma once

#include <QPlainTextEdit>

namespace orvan::ui {

// A borderless editor of 13-point text on what lies behind it (a FieldFrame), in the palette's colours for the
// appearance it is shown in; they follow a change of appearance at the next paint.
class TextArea final : public QPlainTextEdit {
public:
    explicit TextArea(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui

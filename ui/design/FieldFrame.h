#pragma once

#include <QWidget>

namespace orvan::ui {

// The frame of fields: the subtle fill in a rounded rectangle (radius 8) stroked with the rule colour, around
// `content` (a borderless one-line field or text area), `horizontalPadding` points in at the sides. Its
// colours are those of the appearance it is shown in.
class FieldFrame final : public QWidget {
public:
    FieldFrame(QWidget* content, double horizontalPadding, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvan::ui

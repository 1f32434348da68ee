#pragma once

#include <QWidget>

#include "ui/design/OrvanPalette.h"

namespace orvan::ui {

// A rule one pixel thick in a palette colour: across its parent (horizontal, the default) or down it
// (vertical). Hidden from accessibility.
class Rule final : public QWidget {
public:
    explicit Rule(ColorRef color, QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef color_;
};

}  // namespace orvan::ui

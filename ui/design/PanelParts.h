#pragma once

#include <QWidget>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// Small pieces the app's own panels share.

// A 36-point square tile: a rounded rectangle in `tint` at 20 % opacity holding a symbol in `symbolColor`.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, double points, QFont::Weight weight, double cornerRadius, OrvanColor tint,
             OrvanColor symbolColor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double points_;
    double cornerRadius_;
    OrvanColor tint_;
    OrvanColor symbolColor_;
};

// Shows a panel centred on the primary screen, in front, with the keyboard.
void presentCentred(QWidget* window);

}  // namespace orvan

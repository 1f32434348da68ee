#pragma once

// What the library's views share: a rounded panel in palette colours and a text with a semibold lead.

#include <QLabel>
#include <QWidget>

#include <optional>
#include <string>

#include "ui/design/OrvanPalette.h"

namespace orvan {

// A rounded rectangle filled in one palette colour with a 1-point line of another inside its edge.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(ColorRef fill, std::optional<ColorRef> line, double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef fill_;
    std::optional<ColorRef> line_;
    double radius_;
};

// A wrapping text whose first words are semibold, in one palette colour.
class LeadText : public QLabel {
public:
    LeadText(double points, ColorRef color, QWidget* parent = nullptr);
    void setParts(const std::string& lead, const std::string& rest);
    const QString& plain() const { return plain_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyColor();
    ColorRef color_;
    QString plain_;
};

}  // namespace orvan

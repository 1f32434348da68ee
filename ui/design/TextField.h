#pragma once

#include <QLineEdit>

namespace orvan::ui {

// A one-line text field in the palette's colours for the appearance it is shown in: the primary text colour,
// the placeholder in the secondary text colour (4.5:1 on the field fills of both appearances) and the
// selection fill behind selected text. The colours follow a change of appearance at the next paint.
class TextField : public QLineEdit {
public:
    explicit TextField(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColours();
};

}  // namespace orvan::ui

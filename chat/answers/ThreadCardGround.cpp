/*
 * Draws the outlined ground behind a card and lets its height follow its width, as wrapped content
 * needs.
 */
#include "chat/answers/ThreadCardGround.h"

#include <QLayout>

#include <algorithm>

#include "chat/answers/ThreadColor.h"

namespace orvan {

ThreadCardGround::ThreadCardGround(QWidget* parent, double fillOpacity)
    : ui::Ground({.fill = {ThreadColor::hairline, fillOpacity},
                  .corners = ui::Corners::all(10),
                  .outline = ui::Tint{ThreadColor::hoverFill}},
                 parent) {
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // its ideal height, never squeezed or stretched
}

QSize ThreadCardGround::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (layout() && layout()->hasHeightForWidth()) {
        // Until a first resize width() is only Qt's default, so the hint is used: a hint of 900 is
        // measured at 680.
        const int width = testAttribute(Qt::WA_Resized) ? this->width() : std::min(hint.width(), maxWidth);
        hint.setHeight(layout()->totalHeightForWidth(width));
    }
    return hint;
}

}  // namespace orvan

/*
 * Draws a button with a label and a chevron, and opens a menu built afresh on each click. Choices
 * are fetched through the callback whenever they are needed, so neither the menu nor pick works
 * from a stored list. The label is independent of them: running a choice does not change it, and
 * the owner calls setLabel for that.
 */
#include "ui/design/OrvanSelect.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "ui/design/MenuLook.h"
#include "ui/design/Painting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/Symbols.h"

namespace orvan::ui {

OrvanSelect::OrvanSelect(std::string label, Choices choices, double minWidth, double height, double fontSize,
                         QWidget* parent)
    : ui::OrvanPlainButton(8, parent),
      label_(std::move(label)),
      choices_(std::move(choices)),
      minWidth_(minWidth),
      fontSize_(fontSize) {
    setFixedHeight(static_cast<int>(height));
    setFont(ui::font(fontSize_, QFont::Medium));
    setAccessibleName(QString::fromStdString(label_));
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = makeMenu();
        // popup returns while the menu is still open, so the menu has to delete itself on closing.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Opens at the button's bottom left corner. The this-> is needed because the constructor's
        // height parameter hides the method.
        menu->popup(mapToGlobal(QPoint(0, this->height())));
    });
}

void OrvanSelect::setLabel(std::string label) {
    if (label == label_) return;
    label_ = std::move(label);
    setAccessibleName(QString::fromStdString(label_));
    // The size hint depends on the label, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// The first choice with the title decides: if it is disabled or has no action the result is false,
// even when a later one shares the title.
bool OrvanSelect::pick(const std::string& title) {
    for (const auto& choice : choices()) {
        if (choice && choice->title == title) {
            if (!choice->enabled || !choice->action) return false;
            choice->action();
            return true;
        }
    }
    return false;
}

QMenu* OrvanSelect::makeMenu() {
    auto* menu = new QMenu(this);
    ui::followAppearance(menu, this);
    // One snapshot serves both the search for marks and the items, so the two cannot disagree.
    const auto all = choices();
    // A menu in which no choice is marked draws plain items, with no room kept for a mark.
    const bool marks =
        std::any_of(all.begin(), all.end(), [](const auto& choice) { return choice && choice->checked; });
    for (const auto& choice : all) {
        if (!choice) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(choice->title));
        action->setCheckable(marks);
        action->setChecked(choice->checked);
        action->setEnabled(choice->enabled);
        // The action is copied into the handler because the list of choices is gone once this
        // method returns.
        QObject::connect(action, &QAction::triggered, menu, [run = choice->action] {
            if (run) run();
        });
    }
    return menu;
}

QSize OrvanSelect::sizeHint() const {
    const int text = QFontMetrics(font()).horizontalAdvance(QString::fromStdString(label_));
    // The label's width plus 44 for padding and chevron, but at least minWidth_: with a minimum of
    // 150, a 100-wide label gives 150 and a 120-wide one 164. The height is the one fixed in the
    // constructor.
    return {std::max(static_cast<int>(minWidth_), text + 12 + 8 + 14 + 10), height()};
}

void OrvanSelect::paintLook(QPainter& painter) {
    paintBox(painter, rect(),
             {.fill = ui::color(isHovered() ? OrvanColor::hairline : OrvanColor::subtleFill, this),
              .line = ui::color(OrvanColor::rule, this),
              .radius = 8,
              .inset = 0.5});
    painter.setFont(font());
    painter.setPen(ui::color(OrvanColor::textPrimary, this));
    // Takes 42 off the width, 2 less than the size hint adds, so a label fits at its hinted size:
    // 164 leaves 122 for 120. In a narrower button it is elided.
    const QRect textBox = rect().adjusted(12, 0, -30, 0);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(QString::fromStdString(label_), Qt::ElideRight, textBox.width()));
    const double side = ui::symbolBoxSize(11);
    ui::drawSymbol(painter, "chevron.down", QRectF(width() - 10 - side, (height() - side) / 2, side, side), 11,
                   ui::color(OrvanColor::textSecondary, this));
}

}  // namespace orvan::ui

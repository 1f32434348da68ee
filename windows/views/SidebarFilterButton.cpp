/*
 * Draws the filter symbol as a tool button and opens a menu filled from SidebarFilterMenu. The
 * entries are rebuilt just before the menu appears, so they match the state at that moment.
 * Between openings a sidebar notice only compares the accent flag and repaints if it flipped.
 */
#include "windows/views/SidebarFilterButton.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "ui/design/FocusRing.h"
#include "ui/design/MenuLook.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Symbols.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/MenuEntries.h"
#include "windows/views/ViewParts.h"

namespace orvan {

SidebarFilterButton::SidebarFilterButton(WindowScene& scene, SidebarServices services, QWidget* parent)
    : QToolButton(parent), model_(scene, std::move(services)), menu_(std::make_unique<QMenu>()) {
    setObjectName("filterButton");
    setToolTip("Filter");
    setAccessibleName("Filter");
    setAutoRaise(true);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);  // keyboard focus only; Space or Return opens the menu
    ui::FocusRing::follow(this, 8);
    const int side = static_cast<int>(ui::symbolBoxSize(12)) + 4;
    setFixedSize(side, side);
    menu_->setObjectName("filterMenu");
    setMenu(menu_.get());
    setPopupMode(QToolButton::InstantPopup);
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    ui::followAppearance(menu_.get(), this);
    // Read before observing, so the first notice has a true value to compare with.
    accented_ = model_.accented();
    subscription_ = scene.sidebar().changes().observe([this] { refresh(); });
    rebuildMenu();
}

// Defined here because destroying the unique_ptr needs the complete QMenu type, which the header
// only declares. The menu goes before model_, which its actions call.
SidebarFilterButton::~SidebarFilterButton() = default;

void SidebarFilterButton::rebuildMenu() { fillMenu(*menu_, model_.entries()); }

void SidebarFilterButton::refresh() {
    const bool accented = model_.accented();
    if (accented == accented_) return;
    accented_ = accented;
    update();
}

// A tool button presses with Space alone; the sidebar's controls press with Return too.
void SidebarFilterButton::keyPressEvent(QKeyEvent* event) {
    if (isPressKey(event) && event->key() != Qt::Key_Space) {
        event->accept();
        // A held key is accepted but opens the menu only once.
        if (!event->isAutoRepeat()) showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void SidebarFilterButton::paintEvent(QPaintEvent*) {
    // The base class is not called, so no button frame or menu arrow is drawn.
    QPainter painter(this);
    const QColor tint = ui::color(accented_ ? OrvanColor::link : OrvanColor::textSecondary, this);
    ui::drawSymbol(painter, "slider.horizontal.3", QRectF(rect()), 12, tint);
}

}  // namespace orvan

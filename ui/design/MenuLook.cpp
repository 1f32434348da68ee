/*
 * Builds the palettes for menus and for windows that Qt draws, and keeps a menu's palette current.
 * followAppearance gives a menu one helper object as a child, which colours the menu and its
 * submenus and then filters their events. Each Show event runs apply again, which reads the
 * appearance at that moment and rebuilds the palette from it. The menu owns the helper, so callers
 * keep nothing.
 */
#include "ui/design/MenuLook.h"

#include <QEvent>
#include <QMenu>
#include <QPointer>

#include "ui/design/PaletteQt.h"

namespace orvan::ui {
namespace {

// The helper's object name, by which followAppearance finds it again. No other direct child of the
// menu may use it, since the object found is cast without a check.
constexpr const char* lookName = "orvanMenuLook";

// Lives as a child of the menu it colours; watches that menu and its submenus being shown.
class MenuLook final : public QObject {
public:
    MenuLook(QMenu* menu, const QWidget* anchor) : QObject(menu), anchor_(anchor), anchored_(anchor != nullptr) {
        setObjectName(QString::fromLatin1(lookName));
        apply(menu);
    }

    void setAnchor(const QWidget* anchor) {
        anchor_ = anchor;
        anchored_ = anchor != nullptr;
    }

    // Colours the menu and every QMenu among its descendants, at any depth. A submenu added later
    // is taken in the next time a watched menu above it is shown.
    void apply(QMenu* menu) {
        const QPalette colours = menuPalette(appearance());
        QList<QMenu*> menus = menu->findChildren<QMenu*>();
        menus.append(menu);
        for (QMenu* each : menus) {
            if (each->palette() != colours) each->setPalette(colours);
            // Removing first keeps one registration per menu however often apply runs.
            each->removeEventFilter(this);
            each->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* menu = qobject_cast<QMenu*>(watched)) apply(menu);
        // The event is only observed: returning true would keep it from the menu itself.
        return false;
    }

private:
    Appearance appearance() const {
        // Without an anchor (or once it has gone) the menu is in the app's appearance: the one chosen in the
        // settings, else the system's.
        if (anchored_ && anchor_) return appearanceOf(anchor_);
        return effectiveAppearance();
    }

    // Turns null by itself when the widget is destroyed, which sends appearance() to the app's
    // appearance.
    QPointer<const QWidget> anchor_;
    bool anchored_ = false;
};

}  // namespace

QPalette menuPalette(Appearance appearance) {
    QColor panel = color(OrvanColor::panel, appearance);
    panel.setAlphaF(1);
    const QColor text = color(OrvanColor::textPrimary, appearance);
    const QColor secondary = color(OrvanColor::textSecondary, appearance);
    QPalette colours;
    // Light is also the etched shadow some styles draw under text that cannot be chosen: on the fill, unseen.
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Light})
        colours.setColor(role, panel);
    // Setting the groups one by one is what sets disabled entries apart; setColor without a group
    // gives all groups the same colour.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(QPalette::Active, role, text);
        colours.setColor(QPalette::Inactive, role, text);
        colours.setColor(QPalette::Disabled, role, secondary);
    }
    colours.setColor(QPalette::Highlight, color(OrvanColor::indigo, appearance));
    colours.setColor(QPalette::HighlightedText, color(ColorRef::white(), appearance));
    colours.setColor(QPalette::PlaceholderText, secondary);
    return colours;
}

QPalette windowPalette(Appearance appearance) {
    const auto opaque = [appearance](OrvanColor ref) {
        QColor c = color(ref, appearance);
        c.setAlphaF(1);
        return c;
    };
    const QColor ground = opaque(OrvanColor::background);
    const QColor field = opaque(OrvanColor::surface);
    const QColor raised = opaque(OrvanColor::panel);
    const QColor text = color(OrvanColor::textPrimary, appearance);
    const QColor secondary = color(OrvanColor::textSecondary, appearance);
    // Light, dark and the frames' shades are worked out from the button and window colours.
    QPalette colours(raised, ground);
    // The constructor has already derived a full set of colours, so these calls must come after it
    // to replace them.
    colours.setColor(QPalette::Base, field);
    colours.setColor(QPalette::AlternateBase, raised);
    colours.setColor(QPalette::ToolTipBase, raised);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText, QPalette::BrightText}) {
        colours.setColor(QPalette::Active, role, text);
        colours.setColor(QPalette::Inactive, role, text);
        colours.setColor(QPalette::Disabled, role, secondary);
    }
    colours.setColor(QPalette::PlaceholderText, secondary);
    colours.setColor(QPalette::Highlight, color(OrvanColor::indigo, appearance));
    colours.setColor(QPalette::HighlightedText, color(ColorRef::white(), appearance));
    colours.setColor(QPalette::Link, color(OrvanColor::link, appearance));
    return colours;
}

void followAppearance(QMenu* menu, const QWidget* anchor) {
    // A second call for the same menu changes the anchor and recolours at once instead of adding
    // another helper. Only direct children are searched, so a submenu's own helper is not taken
    // for this menu's.
    if (auto* found = menu->findChild<QObject*>(QString::fromLatin1(lookName), Qt::FindDirectChildrenOnly)) {
        auto* look = static_cast<MenuLook*>(found);
        look->setAnchor(anchor);
        look->apply(menu);
        return;
    }
    new MenuLook(menu, anchor);
}

}  // namespace orvan::ui

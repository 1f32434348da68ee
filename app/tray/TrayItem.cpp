#include "app/tray/TrayItem.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include "os/log/Log.h"
#include "ui/design/MenuLook.h"
#include "ui/design/OrvanPalette.h"
#include "ui/design/PaletteQt.h"
#include "windows/views/MenuBarIcon.h"

namespace orvan {

TrayItem::TrayItem(MenuContent& content)
    : content_(content), menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>()) {
    menu_->setObjectName("MenuContent");
    ui::followAppearance(menu_.get());  // the desktop's appearance
    icon_->setContextMenu(menu_.get());
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [this] { rebuildMenu(); });
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) click();
                     });
    // The entries are rebuilt when the menu opens (never while one of its actions runs); the icon follows
    // every change.
    subscription_ = content_.changes().observe([this] { render(); });
    render();
    rebuildMenu();
}

TrayItem::~TrayItem() = default;

bool TrayItem::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayItem::setVisible(bool visible) {
    if (visible && !trayAvailable()) {
        static bool told = false;
        if (!told) log::app().notice("no tray host on this desktop; Orvan runs without its tray item");
        told = true;
    }
    icon_->setVisible(visible);
}

void TrayItem::click() {
    if (content_.clickShowsLauncher()) {
        content_.choose(MenuContent::Entry::launcher);
        return;
    }
    // Below the icon where the tray tells where it is, else at the pointer.
    const QRect placed = icon_->geometry();
    menu_->popup(placed.isValid() ? placed.bottomLeft() : QCursor::pos());
}

void TrayItem::render() {
    // The content changes with every tick of a recording's clock; the icon is set again only when it changes.
    const MenuContent::Label label = content_.label();
    const auto appearance = OrvanPalette::resolve(ui::systemAppearanceMatch());
    const std::string icon = std::to_string(label.recording) + std::to_string(label.noLauncherKey) + ' ' +
                             std::to_string(label.running) + ' ' + std::to_string(static_cast<int>(appearance));
    if (icon != iconShown_) {
        iconShown_ = icon;
        icon_->setIcon(menuBarIcon(label.recording, label.noLauncherKey, label.running).icon(appearance));
    }
    if (label.toolTip != toolTipShown_) {
        toolTipShown_ = label.toolTip;
        icon_->setToolTip(QString::fromStdString(label.toolTip));
    }
}

void TrayItem::rebuildMenu() {
    menu_->clear();
    for (const MenuContent::Item& item : content_.items()) {
        QAction* action = menu_->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        if (item.shortcut) action->setShortcut(QKeySequence(QString::fromStdString(*item.shortcut)));
        const MenuContent::Entry entry = item.entry;
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, entry] { content_.choose(entry); });
    }
}

}  // namespace orvan

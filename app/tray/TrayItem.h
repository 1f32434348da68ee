#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/tray/MenuContent.h"
#include "base/Observable.h"

class QMenu;
class QSystemTrayIcon;

namespace orvan {

// The tray item: an icon whose state and tool tip carry the live label (recording, running activities,
// no launcher key), and the menu of MenuContent, rebuilt each time it opens. A click on the icon shows the
// launcher, or opens the menu while there is no launcher. Without a tray host the app keeps running; this is
// logged once.
class TrayItem {
public:
    explicit TrayItem(MenuContent& content);
    ~TrayItem();

    // Shows or hides the item (the "orvan.menuBarMark" setting).
    void setVisible(bool visible);
    bool trayAvailable() const;

    QMenu* menu() const { return menu_.get(); }
    // The icon's primary click.
    void click();
    QSystemTrayIcon* icon() const { return icon_.get(); }

private:
    void render();
    void rebuildMenu();

    MenuContent& content_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    Observable::Subscription subscription_;
    // What the icon and its tool tip show now: a tray host repaints the icon each time it is set.
    std::optional<std::string> iconShown_;
    std::optional<std::string> toolTipShown_;
};

}  // namespace orvan

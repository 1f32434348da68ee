#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "os/hotkeys/HotkeyBackend.h"

namespace orvan::ui {

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts) on Wayland, where
// programs cannot grab keys themselves. Each set of shortcuts to hold is bound in a session of its own; the
// portal may let the person confirm or change the keys. Activations arrive on the main thread.
class PortalHotkeyBackend : public QObject, public HotkeyBackend {
    Q_OBJECT
public:
    explicit PortalHotkeyBackend(QDBusConnection bus);
    ~PortalHotkeyBackend() override;

    // Whether the portal on this bus offers global shortcuts.
    static bool available(QDBusConnection bus);

    void hold(const std::vector<Shortcut>& shortcuts) override;
    void setPressedHandler(PressedHandler handler) override { handler_ = std::move(handler); }

    // The trigger text the portal reads ("CTRL+SHIFT+v", "LOGO+space").
    static QString trigger(const Shortcut& shortcut);

private Q_SLOTS:
    void sessionCreated(uint response, const QVariantMap& results);
    void bound(uint response, const QVariantMap& results);
    // Activated(session, shortcut id, timestamp, options).
    void activated(const QDBusMessage& message);

private:
    QString requestPath(const QString& token) const;
    void closeSession();
    void stopListening();

    QDBusConnection bus_;
    PressedHandler handler_;
    std::vector<Shortcut> held_;
    std::map<QString, Shortcut> byId_;
    QString session_;
    QString pendingRequest_;
    unsigned tokens_ = 0;
};

// The app's global shortcuts backend: the portal in a Wayland session that offers it, else X11 key grabs where
// an X display answers (makeSystemHotkeyBackend), else none.
std::unique_ptr<HotkeyBackend> makeDesktopHotkeyBackend(std::function<void(std::function<void()>)> post);

}  // namespace orvan::ui

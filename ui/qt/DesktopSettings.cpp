/*
 * Turns three desktop portal settings into the app's system appearance, reduced motion and reduced
 * transparency. The constructor first passes on whether windows can show through, then subscribes
 * to changes and reads each setting once. Both the first reads and later signals end in apply(),
 * which picks a converter by group and key. A converter gives an empty result for a value it can't
 * interpret, and apply() then leaves the matching setting as it was. The object keeps no state of
 * its own: results go to static or free setters.
 */
#include "ui/qt/DesktopSettings.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>

#include "base/async/BlockingGuard.h"
#include "os/x11/XcbAtoms.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/OrvanSurface.h"
#include "ui/design/PaletteQt.h"

namespace orvan::ui {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Values come wrapped in one or more D-Bus variants.
QVariant unwrap(QVariant value) {
    // A uint 2 inside two QDBusVariants takes two passes and comes out as a plain uint 2; an
    // unwrapped value skips the loop.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

std::optional<Appearance> DesktopSettings::appearanceForColorScheme(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    // A text such as "dark" fails the conversion and clears ok, which keeps it apart from a
    // genuine 0.
    if (!ok) return std::nullopt;
    if (scheme == 1) return Appearance::dark;
    if (scheme == 2) return Appearance::light;
    return std::nullopt;
}

std::optional<bool> DesktopSettings::reduceMotionForAnimations(const QVariant& value) {
    const QVariant plain = unwrap(value);
    // The type is checked strictly because toBool() would also convert numbers: a uint 1 gives no
    // answer here, not "animations on".
    if (plain.userType() != QMetaType::Bool) return std::nullopt;
    return !plain.toBool();
}

std::optional<bool> DesktopSettings::reduceTransparencyForContrast(const QVariant& value) {
    bool ok = false;
    const uint contrast = unwrap(value).toUInt(&ok);
    if (!ok) return std::nullopt;
    return contrast == 1;
}

DesktopSettings::DesktopSettings(QObject* parent) : DesktopSettings(QDBusConnection::sessionBus(), parent) {}

bool DesktopSettings::windowsCanShowThrough() {
    if (QGuiApplication::platformName() == QStringLiteral("wayland")) return true;  // Wayland always composites
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) return false;
    const xcb_atom_t manager = internAtom(connection, "_NET_WM_CM_S0");  // the default screen's
    if (manager == XCB_ATOM_NONE) return false;
    // A compositing manager owns this selection while it runs. The reply is null on an error,
    // which counts as none running, and xcb allocates it, so it has to be freed here.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, manager), nullptr);
    const bool running = owner != nullptr && owner->owner != XCB_NONE;
    std::free(owner);
    return running;
}

DesktopSettings::DesktopSettings(QDBusConnection bus, QObject* parent) : QObject(parent) {
    // Set before the bus check, so the answer is passed on even when there is no session bus.
    OrvanSurface::setTranslucencyAvailable(windowsCanShowThrough());
    if (!bus.isConnected()) return;
    // QtDBus refuses a slot of (QString, QString, QDBusVariant) for this signal: the slot takes the message.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QDBusMessage)));
    // The reads follow the subscription, so a change made between the two still arrives as a
    // signal. Each read may block for up to 500 ms, about 1.5 s in all if the portal never
    // answers.
    for (const auto& [group, key] : {std::pair{appearanceGroup, colorSchemeKey},
                                     {appearanceGroup, contrastKey},
                                     {interfaceGroup, animationsKey}}) {
        QDBusMessage read =
            QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
        read << group << key;
        assertBlockingAllowed("D-Bus call: desktop settings");
        const QDBusMessage reply = bus.call(read, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(group, key, reply.arguments().constFirst());
    }
}

void DesktopSettings::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3) return;
    apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& value) {
    if (group == appearanceGroup && key == colorSchemeKey) {
        if (auto appearance = appearanceForColorScheme(value)) setSystemAppearance(appearance);
    } else if (group == appearanceGroup && key == contrastKey) {
        if (auto reduce = reduceTransparencyForContrast(value))
            AppearanceSettings::setSystemReduceTransparency(*reduce);
    } else if (group == interfaceGroup && key == animationsKey) {
        if (auto reduce = reduceMotionForAnimations(value)) MotionSettings::setSystemReduceMotion(*reduce);
    }
}

}  // namespace orvan::ui

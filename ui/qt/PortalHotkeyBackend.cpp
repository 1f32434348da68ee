/*
 * Holds global shortcuts through the desktop portal in two asynchronous steps over D-Bus. hold()
 * asks for a session, sessionCreated() takes the answer and sends the shortcuts to bind, and
 * bound() takes the last answer. Answers come as Response signals on a request path that is worked
 * out beforehand, so listening starts before each call. pendingRequest_ names the one request
 * being listened to, and session_ the session that Activated signals must match; a new set
 * replaces both. The factory at the end chooses between this backend and the system one.
 */
#include "ui/qt/PortalHotkeyBackend.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

#include <cstdlib>

#include "base/async/BlockingGuard.h"
#include "os/log/Log.h"
#include "ui/qt/DesktopPortal.h"

namespace {

// One shortcut as BindShortcuts takes it: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// Writes the D-Bus structure (sa{sv}), so a list of these has the type a(sa{sv}) that
// BindShortcuts expects. The field order is part of that type and must stay the same in
// operator>>.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

// The macro specialises a Qt template and so must stand at global scope, with the types declared
// before it.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

namespace orvan::ui {

namespace {

const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

const Logger& hotkeyLog() {
    static const Logger logger = log::category("hotkeys");
    return logger;
}

// Gives the key's name in a trigger text. The order of the tests matters: punctuation with a name
// of its own is looked up before the printable range, or '/' would come out as "/" instead of
// "slash".
QString keyName(std::uint32_t key) {
    switch (key) {
        case Shortcut::spaceKey: return QStringLiteral("space");
        case Shortcut::returnKey: return QStringLiteral("Return");
        case Shortcut::tabKey: return QStringLiteral("Tab");
        case Shortcut::escapeKey: return QStringLiteral("Escape");
        case Shortcut::deleteKey: return QStringLiteral("BackSpace");
        default: break;
    }
    static const std::pair<char, const char*> kPunctuation[] = {
        {'/', "slash"},      {',', "comma"},       {'.', "period"},       {'`', "grave"},
        {'-', "minus"},      {'=', "equal"},       {';', "semicolon"},    {'\'', "apostrophe"},
        {'\\', "backslash"}, {'[', "bracketleft"}, {']', "bracketright"},
    };
    for (const auto& [c, name] : kPunctuation) {
        if (key == static_cast<std::uint32_t>(c)) return QString::fromLatin1(name);
    }
    // The function keys are consecutive: 0xffbe gives F1, 0xffc9 gives F12 and 0xffd5 gives F24.
    if (key >= 0xffbe && key <= 0xffd5) return QStringLiteral("F%1").arg(key - 0xffbe + 1);
    if (key > 0x20 && key < 0x7f) return QString(QChar(static_cast<char16_t>(key)));
    // A key without a name is still written out, as its hexadecimal code: 0xe9 gives "0xe9".
    return QStringLiteral("0x%1").arg(key, 0, 16);
}

}  // namespace

PortalHotkeyBackend::PortalHotkeyBackend(QDBusConnection bus) : bus_(std::move(bus)) {
    // Qt D-Bus can only marshal the shortcut list in sessionCreated() once both types are
    // registered.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // Connected once for the backend's whole life, not per session; activated() sorts out which
    // session a signal belongs to.
    bus_.connect(portal::kService, portal::kPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                 SLOT(activated(QDBusMessage)));
}

PortalHotkeyBackend::~PortalHotkeyBackend() { closeSession(); }

// Probes by reading the interface's version property: a proper reply is enough, and the number in
// it is not looked at. The call blocks this thread for up to two seconds, and an error or a
// timeout gives false.
bool PortalHotkeyBackend::available(QDBusConnection bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        portal::kService, portal::kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kShortcutsInterface << QStringLiteral("version");
    assertBlockingAllowed("D-Bus call: global shortcuts portal");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Modifiers are written in a fixed order, whatever way the bits were combined. `command` becomes
// CTRL and `control` becomes LOGO, so control and option with the space key give "ALT+LOGO+space".
QString PortalHotkeyBackend::trigger(const Shortcut& shortcut) {
    QString text;
    if (shortcut.modifiers & Shortcut::command) text += QStringLiteral("CTRL+");
    if (shortcut.modifiers & Shortcut::option) text += QStringLiteral("ALT+");
    if (shortcut.modifiers & Shortcut::shift) text += QStringLiteral("SHIFT+");
    if (shortcut.modifiers & Shortcut::control) text += QStringLiteral("LOGO+");
    return text + keyName(shortcut.key);
}

// The portal forms the path from the caller's unique bus name, without its leading colon and with
// dots turned to underscores, and the handle token. Name ":1.42" and token "orvan3" give
// "/org/freedesktop/portal/desktop/request/1_42/orvan3". A path that differs in one character
// would leave the answer unheard.
QString PortalHotkeyBackend::requestPath(const QString& token) const {
    QString sender = bus_.baseService().mid(1).replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// pendingRequest_ serves both steps, so both slots are disconnected without tracking which one was
// connected. The path is cleared last because the disconnects need it.
void PortalHotkeyBackend::stopListening() {
    bus_.disconnect(portal::kService, pendingRequest_, portal::kRequest, QStringLiteral("Response"), this,
                    SLOT(sessionCreated(uint, QVariantMap)));
    bus_.disconnect(portal::kService, pendingRequest_, portal::kRequest, QStringLiteral("Response"), this,
                    SLOT(bound(uint, QVariantMap)));
    pendingRequest_.clear();
}

void PortalHotkeyBackend::closeSession() {
    if (session_.isEmpty()) return;
    // Does not wait for a reply. Once session_ is cleared, an Activated signal still under way for
    // the old session no longer matches.
    bus_.call(QDBusMessage::createMethodCall(portal::kService, session_,
                                             QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")),
              QDBus::NoBlock);
    session_.clear();
}

void PortalHotkeyBackend::hold(const std::vector<Shortcut>& shortcuts) {
    // The same set is left alone while a session or a request for it exists. After a refused
    // session both are empty, so holding the same set again makes a new attempt.
    if (shortcuts == held_ && (!session_.isEmpty() || !pendingRequest_.isEmpty())) return;
    held_ = shortcuts;
    // Emptied here because emplace() in sessionCreated() would keep old entries, and activated()
    // could then find a shortcut that is no longer held.
    byId_.clear();
    closeSession();
    if (!pendingRequest_.isEmpty()) {
        stopListening();
    }
    // An empty set ends here, with the old session closed and no new one asked for.
    if (held_.empty()) return;
    // The counter goes up for each request, so no two share a path. A first hold() uses "orvan1"
    // and "orvan_session1", and the bind that follows uses "orvan2".
    const QString token = QStringLiteral("orvan%1").arg(++tokens_);
    pendingRequest_ = requestPath(token);
    bus_.connect(portal::kService, pendingRequest_, portal::kRequest, QStringLiteral("Response"), this,
                 SLOT(sessionCreated(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kShortcutsInterface,
                                                       QStringLiteral("CreateSession"));
    call << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("session_handle_token"), QStringLiteral("orvan_session%1").arg(tokens_)}};
    // The direct reply is not waited for; the outcome comes through the Response signal connected
    // above.
    bus_.call(call, QDBus::NoBlock);
}

void PortalHotkeyBackend::sessionCreated(uint response, const QVariantMap& results) {
    // Must come before the bind request below stores its own path in pendingRequest_, or this
    // step's connection could no longer be named.
    stopListening();
    if (response != 0) {
        hotkeyLog().error("the desktop portal refused a global shortcuts session (%{public}ld)",
                          static_cast<long>(response));
        return;
    }
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // Takes the handle either as an object path or as a plain string.
    session_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    PortalShortcuts list;
    for (const Shortcut& shortcut : held_) {
        // The description doubles as the portal's id for the shortcut, and activated() looks the
        // shortcut up by it.
        const QString id = QString::fromStdString(shortcut.description());
        byId_.emplace(id, shortcut);
        list.append(
            {id, {{QStringLiteral("description"), id}, {QStringLiteral("preferred_trigger"), trigger(shortcut)}}});
    }
    const QString token = QStringLiteral("orvan%1").arg(++tokens_);
    pendingRequest_ = requestPath(token);
    bus_.connect(portal::kService, pendingRequest_, portal::kRequest, QStringLiteral("Response"), this,
                 SLOT(bound(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kShortcutsInterface,
                                                       QStringLiteral("BindShortcuts"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(list) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    bus_.call(call, QDBus::NoBlock);
}

// A refusal is only logged. session_ stays set, so holding the same set again returns early in
// hold() and does not ask the person once more.
void PortalHotkeyBackend::bound(uint response, const QVariantMap&) {
    stopListening();
    if (response != 0) hotkeyLog().notice("the global shortcuts were not confirmed in the desktop portal");
}

void PortalHotkeyBackend::activated(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2) return;
    // Signals of another session are dropped, for instance one sent just before that session was
    // closed.
    if (arguments[0].value<QDBusObjectPath>().path() != session_) return;
    auto found = byId_.find(arguments[1].toString());
    if (found != byId_.end() && handler_) handler_(found->second);
}

std::unique_ptr<HotkeyBackend> makeDesktopHotkeyBackend(std::function<void(std::function<void()>)> post) {
    const QDBusConnection session = QDBusConnection::sessionBus();
    // The tests run from cheap to costly: the blocking probe is reached only with a Wayland
    // display and a connected bus. `post` is used by the system backend alone.
    if (std::getenv("WAYLAND_DISPLAY") != nullptr && session.isConnected() && PortalHotkeyBackend::available(session)) {
        return std::make_unique<PortalHotkeyBackend>(session);
    }
    return makeSystemHotkeyBackend(std::move(post));
}

}  // namespace orvan::ui

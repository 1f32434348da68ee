/*
 * Serves the shortcut actions on the session bus through one virtual object, which gets each call
 * as a raw message and picks the action by member name. Quick actions are answered inside
 * handleMessage; the two that wait are spawned on the loop and answered by answerLater. In both
 * cases a thrown error becomes an error reply. start claims the object path and then the service
 * name, and stop gives both back.
 */
#include "launcher/actions/ShortcutsBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include "base/async/Spawn.h"
#include "launcher/actions/ShortcutsActions.h"
#include "os/log/Log.h"
#include "ui/design/Strings.h"

namespace orvan {

namespace {

using Pairs = QList<std::pair<QString, QString>>;

using ui::q;

// Qt does not derive this text from the code, so a method added or changed in handleMessage must
// be changed here too. The type a(ss) is an array of string pairs, here id and title.
const char* kIntrospection = R"xml(<interface name="ai.tallwick.orvan.Shortcuts">
  <method name="Ask"><arg name="text" type="s" direction="in"/></method>
  <method name="RunQuickAction"><arg name="action" type="s" direction="in"/><arg name="text" type="s" direction="in"/></method>
  <method name="GetClipboardItem"><arg name="text" type="s" direction="out"/></method>
  <method name="StartRecording"><arg name="dialog" type="s" direction="out"/></method>
  <method name="StopAndTranscribe"><arg name="dialog" type="s" direction="out"/></method>
  <method name="GetLatestMinutes"><arg name="text" type="s" direction="out"/></method>
  <method name="SuggestedQuickActions"><arg name="actions" type="a(ss)" direction="out"/></method>
  <method name="QuickActionsMatching"><arg name="search" type="s" direction="in"/><arg name="actions" type="a(ss)" direction="out"/></method>
  <method name="QuickActionsFor"><arg name="ids" type="as" direction="in"/><arg name="actions" type="a(ss)" direction="out"/></method>
</interface>
)xml";

// The list can be sent only once its types are registered with Qt D-Bus, which the ShortcutsBus
// constructor does.
QVariant entities(const std::vector<ShortcutsActions::Entity>& list) {
    Pairs pairs;
    for (const ShortcutsActions::Entity& e : list) pairs.append({q(e.id), q(e.title)});
    return QVariant::fromValue(pairs);
}

// Rethrows the stored error to sort it by type. The shortcut's own error is caught first, so its
// case name ends the error name, as in "Error.SignIn", and callers can tell the cases apart
// without reading the text.
QDBusMessage errorReply(const QDBusMessage& call, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const OrvanShortcutError& failure) {
        return call.createErrorReply(
            QStringLiteral("ai.tallwick.orvan.Shortcuts.Error.") +
                QString::fromUtf8(failure.caseName().data(), static_cast<qsizetype>(failure.caseName().size())),
            q(failure.errorDescription()));
    } catch (const std::exception& other) {
        // Another component's own failure (the recordings service): its log-safe description.
        return call.createErrorReply(QStringLiteral("ai.tallwick.orvan.Shortcuts.Error.Failed"), q(other.what()));
    } catch (...) {
        return call.createErrorReply(QDBusError::Failed, QStringLiteral("The shortcut failed."));
    }
}

// Runs a waiting action and answers the call when it ends.
Task<void> answerLater(Task<std::string> work, QDBusMessage call, QDBusConnection bus) {
    // The call and the connection are taken by value because this coroutine goes on after
    // handleMessage has returned. The reply is only built inside the try and the catch, then sent
    // once below, so success and failure both give exactly one answer.
    QDBusMessage reply;
    try {
        const std::string text = co_await std::move(work);
        reply = call.createReply(q(text));
    } catch (...) {
        reply = errorReply(call, std::current_exception());
    }
    bus.send(reply);
}

// A matching signature also fixes the number of arguments, so a handler may index args after this
// check: "ss" means that args[0] and args[1] exist and are strings.
bool argumentsAre(const QDBusMessage& message, const QString& signature) { return message.signature() == signature; }

}  // namespace

struct ShortcutsBus::Impl final : QDBusVirtualObject {
    Impl(ShortcutsActions& a, const QDBusConnection& b, Executor& l) : actions(a), bus(b), loop(l) {}

    QString introspect(const QString&) const override { return QString::fromUtf8(kIntrospection); }

    // Returning true tells Qt the call is dealt with; false leaves Qt to answer it with an error.
    // Each path that returns true must therefore have sent a reply or arranged for a later one.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // D-Bus lets a caller leave out the interface, so an empty one is accepted and the member
        // name alone decides.
        if (message.interface() != QLatin1String(kInterface) && !message.interface().isEmpty()) return false;
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        auto bad = [&] {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Wrong arguments.")));
            return true;
        };
        try {
            if (member == "Ask") {
                if (!argumentsAre(message, "s")) return bad();
                actions.ask(args[0].toString().toStdString());
                connection.send(message.createReply());
            } else if (member == "RunQuickAction") {
                if (!argumentsAre(message, "ss")) return bad();
                // The bus has no optional string, so an empty text stands for none and the action
                // falls back to the pasteboard.
                const std::string text = args[1].toString().toStdString();
                actions.runQuickAction(args[0].toString().toStdString(),
                                       text.empty() ? std::nullopt : std::optional<std::string>(text));
                connection.send(message.createReply());
            } else if (member == "GetClipboardItem") {
                connection.send(message.createReply(q(actions.clipboardItem())));
            } else if (member == "StopAndTranscribe") {
                connection.send(message.createReply(q(actions.stopAndTranscribe())));
            } else if (member == "StartRecording" || member == "GetLatestMinutes") {
                // Marks the call as answered later, so Qt makes no reply of its own when this
                // function returns.
                message.setDelayedReply(true);
                Task<std::string> work =
                    member == "StartRecording" ? actions.startRecording() : actions.latestMinutes();
                // From here errors thrown by the action reach answerLater, not the catch below.
                spawn(loop, answerLater(std::move(work), message, connection));
            } else if (member == "SuggestedQuickActions") {
                connection.send(message.createReply(entities(actions.suggestedEntities())));
            } else if (member == "QuickActionsMatching") {
                if (!argumentsAre(message, "s")) return bad();
                connection.send(
                    message.createReply(entities(actions.entitiesMatching(args[0].toString().toStdString()))));
            } else if (member == "QuickActionsFor") {
                if (!argumentsAre(message, "as")) return bad();
                std::vector<std::string> ids;
                for (const QString& id : args[0].toStringList()) ids.push_back(id.toStdString());
                connection.send(message.createReply(entities(actions.entitiesFor(ids))));
            } else {
                return false;
            }
        } catch (...) {
            // Errors of the actions answered at once arrive here. None may escape into Qt's
            // dispatch, and the caller still gets its reply.
            connection.send(errorReply(message, std::current_exception()));
        }
        return true;
    }

    // Both references must outlive this object, and actions is also used by recordings or searches
    // still running on the loop.
    ShortcutsActions& actions;
    QDBusConnection bus;
    Executor& loop;
    // What is held on the bus now. named is true only while registered is, and stop releases just
    // what these flags show.
    bool registered = false;
    bool named = false;
};

ShortcutsBus::ShortcutsBus(ShortcutsActions& actions, const QDBusConnection& bus, Executor& loop)
    : impl_(std::make_unique<Impl>(actions, bus, loop)) {
    qDBusRegisterMetaType<std::pair<QString, QString>>();
    qDBusRegisterMetaType<Pairs>();
}

// The bus keeps a pointer to Impl while the path is registered, so it is withdrawn before impl_ is
// freed.
ShortcutsBus::~ShortcutsBus() { stop(); }

bool ShortcutsBus::start() {
    if (!impl_->bus.isConnected()) {
        log::app().notice("shortcuts: no session bus");
        return false;
    }
    // The object goes first, so a client that sees the name appear can call it at once. Without
    // the object the name is not requested.
    impl_->registered = impl_->bus.registerVirtualObject(QLatin1String(kPath), impl_.get());
    impl_->named = impl_->registered && impl_->bus.registerService(QLatin1String(kService));
    if (!impl_->named) {
        log::app().notice("shortcuts: the bus name %{public}s is taken or refused", kService);
        // If the object was registered but the name was refused, this takes the object off the bus
        // again.
        stop();
        return false;
    }
    return true;
}

// May be called twice, as after a failed start followed by the destructor: the cleared flags make
// the second call do nothing. The name goes before the object, the reverse of start.
void ShortcutsBus::stop() {
    if (impl_->named) impl_->bus.unregisterService(QLatin1String(kService));
    if (impl_->registered) impl_->bus.unregisterObject(QLatin1String(kPath));
    impl_->named = false;
    impl_->registered = false;
}

std::string ShortcutsBus::introspection() { return kIntrospection; }

}  // namespace orvan

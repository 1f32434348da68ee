// orvan-settings-portal: a stand-in for the desktop portal's Settings interface on the session bus, for trying
// the app's appearance by hand and in end-to-end runs. It owns org.freedesktop.portal.Desktop, answers Read and
// ReadAll for "org.freedesktop.appearance" "color-scheme", and changes the scheme (emitting SettingChanged) for
// each line read from its standard input: "dark", "light" or "default". It prints "ready" once it owns the name.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

class SettingsPortal final : public QDBusVirtualObject {
public:
    explicit SettingsPortal(uint scheme) : scheme_(scheme) {}

    void set(uint scheme) {
        scheme_ = scheme;
        QDBusMessage changed = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        changed << kGroup << kKey << QVariant::fromValue(QDBusVariant(QVariant(scheme_)));
        QDBusConnection::sessionBus().send(changed);
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Settings\">"
            "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"v\" direction=\"out\"/></method>"
            "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kInterface || message.member() != QStringLiteral("Read")) return false;
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() == 2 && arguments[0].toString() == kGroup && arguments[1].toString() == kKey) {
            // Read answers a variant holding the value's variant, as the portal does.
            const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant(scheme_)));
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
        }
        return true;
    }

private:
    uint scheme_;
};

uint schemeOf(const std::string& word) { return word == "dark" ? 1 : word == "light" ? 2 : 0; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SettingsPortal portal(schemeOf(argc > 1 ? argv[1] : "default"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(kPath, &portal) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::cerr << "orvan-settings-portal: the portal's name is taken or there is no session bus\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        portal.set(schemeOf(line));
    });
    return QCoreApplication::exec();
}

// The start-up benchmark's baseline: the least a Qt Widgets tray program does -- a tray icon with a menu and one
// window -- built with the same compiler and flags as orvan. It follows orvan's benchmark protocol: once its
// event loop first waits for events it writes one line to the descriptor named by ORVAN_READY_FD and, with
// ORVAN_EXIT_AT=ready, quits; SIGTERM ends it.

#include <signal.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <string>

namespace {
int quitPipe[2] = {-1, -1};
void onQuitSignal(int) { (void)!write(quitPipe[1], "q", 1); }
}  // namespace

int main(int argc, char** argv) {
    const char* exitAt = std::getenv("ORVAN_EXIT_AT");
    const bool exitWhenIdle = exitAt != nullptr && std::string(exitAt) == "ready";
    if (exitAt != nullptr && std::string(exitAt) == "entry") return 0;
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    if (pipe(quitPipe) != 0) return 1;
    QSocketNotifier quitNotifier(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    signal(SIGTERM, onQuitSignal);
    signal(SIGINT, onQuitSignal);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGray);
    QMenu menu;
    menu.addAction("Open");
    menu.addAction("Quit", [] { QCoreApplication::quit(); });
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.setContextMenu(&menu);
    tray.setToolTip("Baseline");
    tray.show();
    QLabel window("A window");
    window.resize(480, 320);
    window.show();

    const char* fdText = std::getenv("ORVAN_READY_FD");
    const int fd = fdText != nullptr ? std::atoi(fdText) : -1;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection connection;
    connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
        QObject::disconnect(connection);
        if (fd > 2) {
            const std::string line = "idle platform=" + QGuiApplication::platformName().toStdString() + " tray=" +
                                     (QSystemTrayIcon::isSystemTrayAvailable() && tray.isVisible() ? "1" : "0") +
                                     " keygrabs=0 frontapp=0\n";
            (void)!write(fd, line.data(), line.size());
            close(fd);
        }
        if (exitWhenIdle) QCoreApplication::quit();
    });
    return QApplication::exec();
}

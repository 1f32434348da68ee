#include "ui/qt/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cstdlib>

#include "os/log/Log.h"
#include "os/paths/AppPaths.h"

namespace orvan::ui {

namespace {

constexpr const char* kLockName = "orvan.lock";
constexpr const char* kSocketName = "orvan.socket";

}  // namespace

struct SingleInstance::State {
    std::filesystem::path folder;
    int lockFd = -1;
    std::unique_ptr<QLocalServer> server;
};

SingleInstance::SingleInstance(std::filesystem::path folder) : state_(std::make_unique<State>()) {
    state_->folder = std::move(folder);
}

SingleInstance::~SingleInstance() {
    state_->server.reset();
    if (state_->lockFd >= 0) close(state_->lockFd);  // releases the lock
}

std::filesystem::path SingleInstance::defaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        return std::filesystem::path(runtime) / "orvan";
    }
    return AppPaths::shared().temporary();
}

bool SingleInstance::acquire() {
    std::error_code error;
    std::filesystem::create_directories(state_->folder, error);
    std::filesystem::permissions(state_->folder, std::filesystem::perms::owner_all, error);
    const std::string lockPath = (state_->folder / kLockName).string();
    const int fd = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        log::app().error("cannot open the single-copy lock in %{public}s", state_->folder.string());
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    state_->lockFd = fd;
    return true;
}

std::string SingleInstance::encode(const Handover& handover) {
    std::string message;
    const auto add = [&message](std::string_view kind, std::string_view text) {
        if (text.find('\n') != std::string_view::npos) return;
        message.append(kind).append(" ").append(text).append("\n");
    };
    for (const std::string& link : handover.links) add("link", link);
    if (handover.activation.token) add("token", *handover.activation.token);
    if (handover.activation.startupId) add("startup", *handover.activation.startupId);
    return message;
}

Handover SingleInstance::decode(std::string_view message) {
    Handover handover;
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        const std::string_view line = message.substr(start, end - start);
        start = end + 1;
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view kind = line.substr(0, space);
        std::string text(line.substr(space + 1));
        if (kind == "link") {
            handover.links.push_back(std::move(text));
        } else if (kind == "token" && !text.empty()) {
            handover.activation.token = std::move(text);
        } else if (kind == "startup" && !text.empty()) {
            handover.activation.startupId = std::move(text);
        }
    }
    return handover;
}

bool SingleInstance::listen(HandoverHandler onHandover) {
    const QString path = QString::fromStdString((state_->folder / kSocketName).string());
    QLocalServer::removeServer(path);  // left behind by a copy that ended without cleaning up
    state_->server = std::make_unique<QLocalServer>();
    state_->server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!state_->server->listen(path)) {
        log::app().error("cannot listen for links: %{public}s", state_->server->errorString().toStdString());
        state_->server.reset();
        return false;
    }
    QLocalServer* server = state_->server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onHandover] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, onHandover] {
                const QByteArray bytes = socket->readAll();
                socket->deleteLater();
                onHandover(decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
            });
        }
    });
    return true;
}

void SingleInstance::stopListening() { state_->server.reset(); }

bool SingleInstance::handOver(const Handover& handover, std::chrono::milliseconds patience) {
    const QString path = QString::fromStdString((state_->folder / kSocketName).string());
    const std::string encoded = encode(handover);
    const QByteArray message(encoded.data(), static_cast<qsizetype>(encoded.size()));
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < patience.count()) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(1000)) {
            socket.write(message);
            const bool written = socket.bytesToWrite() == 0 || socket.waitForBytesWritten(2000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
            return written;
        }
        QThread::msleep(50);  // the running copy is still starting up
    }
    return false;
}

}  // namespace orvan::ui

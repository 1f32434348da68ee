#include "ui/qt/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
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
    std::shared_ptr<std::size_t> connections = std::make_shared<std::size_t>(0);
};

namespace {

// One later copy's connection: reads its hand-over, bounded in size and in idle time, and delivers it when
// the copy disconnects. Owned by the socket (deleted with it).
class HandoverReader final : public QObject {
public:
    HandoverReader(QLocalSocket* socket, RunLoop& timers, std::shared_ptr<std::size_t> connections,
                   SingleInstance::HandoverHandler onHandover)
        : QObject(socket),
          socket_(socket),
          timers_(timers),
          connections_(std::move(connections)),
          onHandover_(std::move(onHandover)) {
        ++*connections_;
        // Qt stops reading from the socket once this much waits unread.
        socket->setReadBufferSize(static_cast<qint64>(SingleInstance::kMaxMessageBytes) + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket, &QLocalSocket::disconnected, this, [this] { finish(); });
        armIdleTimer();
    }

    ~HandoverReader() override { end(); }

private:
    // Takes what has arrived; false when the hand-over grew too long (the connection is then dropped).
    bool read() {
        if (done_) return false;
        const qint64 room = static_cast<qint64>(SingleInstance::kMaxMessageBytes) + 1 - bytes_.size();
        bytes_.append(socket_->read(room));
        if (bytes_.size() > static_cast<qsizetype>(SingleInstance::kMaxMessageBytes)) {
            log::app().notice("dropped a link connection: its hand-over is longer than %{public}u bytes",
                              static_cast<unsigned>(SingleInstance::kMaxMessageBytes));
            drop();
            return false;
        }
        armIdleTimer();
        return true;
    }

    // Done with this connection: it no longer counts, and no timer runs for it.
    void end() {
        if (std::exchange(done_, true)) return;
        cancelIdleTimer();
        --*connections_;
    }

    void finish() {
        if (done_ || !read()) return;
        end();
        socket_->deleteLater();
        const QByteArray bytes = std::exchange(bytes_, {});
        onHandover_(
            SingleInstance::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    }

    void drop() {
        end();
        bytes_.clear();
        socket_->abort();
        socket_->deleteLater();
    }

    void armIdleTimer() {
        cancelIdleTimer();
        idle_ = timers_.postAfter(SingleInstance::kIdleTime, [self = QPointer<HandoverReader>(this)] {
            if (!self) return;
            self->idle_.reset();
            log::app().notice("dropped a link connection: nothing came for %{public}u s",
                              static_cast<unsigned>(SingleInstance::kIdleTime.count()));
            self->drop();
        });
    }

    void cancelIdleTimer() {
        if (idle_) timers_.cancel(*std::exchange(idle_, std::nullopt));
    }

    QLocalSocket* socket_;
    RunLoop& timers_;
    std::shared_ptr<std::size_t> connections_;
    SingleInstance::HandoverHandler onHandover_;
    QByteArray bytes_;
    std::optional<TimerId> idle_;
    bool done_ = false;
};

}  // namespace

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
    // Start-up work, before the app's loops run; a few quick calls on a local folder.
    const AllowBlocking startUp;
    createPrivateDirectory(state_->folder);
    const std::filesystem::path lockPath = state_->folder / kLockName;
    const int fd = open(lockPath.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError("open the single-copy lock", lockPath, errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    state_->lockFd = fd;
    return true;
}

std::string SingleInstance::encode(const Handover& handover) {
    const auto line = [](std::string_view kind, std::string_view text) {
        if (text.find('\n') != std::string_view::npos) return std::string();
        return std::string(kind).append(" ").append(text).append("\n");
    };
    std::string activation;
    if (handover.activation.token) activation += line("token", *handover.activation.token);
    if (handover.activation.startupId) activation += line("startup", *handover.activation.startupId);
    if (activation.size() > kMaxMessageBytes) activation.clear();
    // The running copy drops a longer message whole: the links that do not fit are left out here instead.
    std::string message;
    for (const std::string& link : handover.links) {
        std::string item = line("link", link);
        if (message.size() + item.size() + activation.size() > kMaxMessageBytes) {
            log::app().notice("left out a link too long to hand over");
            continue;
        }
        message += item;
    }
    return message + activation;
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

bool SingleInstance::listen(HandoverHandler onHandover) { return listen(std::move(onHandover), RunLoop::main()); }

std::size_t SingleInstance::openConnections() const { return *state_->connections; }

bool SingleInstance::listen(HandoverHandler onHandover, RunLoop& timers) {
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
    QObject::connect(server, &QLocalServer::newConnection, server,
                     [server, onHandover, &timers, connections = state_->connections] {
                         while (QLocalSocket* socket = server->nextPendingConnection()) {
                             if (*connections >= kMaxConnections) {
                                 log::app().notice("dropped a link connection: too many at once");
                                 socket->abort();
                                 socket->deleteLater();
                                 continue;
                             }
                             new HandoverReader(socket, timers, connections, onHandover);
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

#include "ui/qt/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "os/log/Log.h"
#include "os/paths/AppPaths.h"

namespace orvan::ui {

namespace {

constexpr const char* kLockName = "orvan.lock";
constexpr const char* kSocketName = "orvan.socket";

// Closes a descriptor it owns.
struct OwnedFd {
    int fd = -1;
    explicit OwnedFd(int descriptor) : fd(descriptor) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd >= 0) ::close(fd);
    }
};

// Whether the other end of a connected local socket has closed it whole: both directions are shut then (a
// copy that only closed its sending end still waits for the answer).
bool peerGone(int fd) {
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, 0) < 0)
        if (errno != EINTR) return true;
    return (p.revents & (POLLHUP | POLLERR)) != 0;
}

// One later copy's connection: reads its hand-over, bounded in size and in time (kConnectionTime from the
// accept, whatever arrives), delivers it when the copy closes its sending end, and answers that it took it.
// Owned by the listener (deleted with it).
class HandoverReader final : public QObject {
public:
    HandoverReader(int fd, QObject* listener, RunLoop& timers, std::shared_ptr<std::size_t> connections,
                   SingleInstance::HandoverHandler onHandover, std::function<void()> placeFreed)
        : QObject(listener),
          fd_(fd),
          notifier_(fd, QSocketNotifier::Read, this),
          timers_(timers),
          connections_(std::move(connections)),
          onHandover_(std::move(onHandover)),
          placeFreed_(std::move(placeFreed)) {
        ++*connections_;
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        deadline_ = timers_.postAfter(SingleInstance::kConnectionTime, [self = QPointer<HandoverReader>(this)] {
            if (!self) return;
            self->deadline_.reset();
            log::app().notice("dropped a link connection: not handed over whole within %{public}u s",
                              static_cast<unsigned>(SingleInstance::kConnectionTime.count()));
            self->drop();
        });
    }

    ~HandoverReader() override { end(); }

private:
    // Takes what has arrived, up to one byte past the longest hand-over; at the end of the stream the
    // hand-over is delivered.
    void read() {
        if (done_) return;
        std::array<char, 4096> chunk{};
        for (;;) {
            const std::size_t room = SingleInstance::kMaxMessageBytes + 1 - bytes_.size();
            const ssize_t n = ::recv(fd_.fd, chunk.data(), std::min(room, chunk.size()), 0);
            if (n > 0) {
                bytes_.append(chunk.data(), static_cast<std::size_t>(n));
                if (bytes_.size() > SingleInstance::kMaxMessageBytes) {
                    log::app().notice("dropped a link connection: its hand-over is longer than %{public}u bytes",
                                      static_cast<unsigned>(SingleInstance::kMaxMessageBytes));
                    drop();
                    return;
                }
                continue;
            }
            if (n == 0) {
                finish();
                return;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // more to come, within the same deadline
            drop();  // the copy's end went away without a clean close: what came is not trusted whole
            return;
        }
    }

    // Done with this connection: it no longer counts, no timer runs for it, and its socket is closed.
    void end() {
        if (std::exchange(done_, true)) return;
        if (deadline_) timers_.cancel(*std::exchange(deadline_, std::nullopt));
        notifier_.setEnabled(false);
        if (fd_.fd >= 0) ::close(std::exchange(fd_.fd, -1));
        --*connections_;
        if (placeFreed_) placeFreed_();
    }

    // The copy closed its sending end: the hand-over is whole. Delivered, then answered on the socket kept
    // open for that.
    void finish() {
        const OwnedFd peer(std::exchange(fd_.fd, -1));
        end();
        deleteLater();
        const std::string bytes = std::exchange(bytes_, {});
        // A copy that waited in the queue past its patience has closed its socket whole (not only its sending
        // end) and told its person the hand-over failed: its links are not opened behind their back.
        if (peerGone(peer.fd)) {
            log::app().notice("dropped a hand-over: the later copy stopped waiting for its answer");
            return;
        }
        // The handler may stop the listener, and this reader goes with it: nothing of `this` is used after.
        const SingleInstance::HandoverHandler deliver = onHandover_;
        deliver(SingleInstance::decode(bytes));
        // A short answer on a socket nobody wrote to before fits its buffer: this does not wait.
        const std::string_view answer = SingleInstance::kTakenAnswer;
        if (::send(peer.fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size()))
            log::app().notice("could not answer a hand-over: the later copy went away");
    }

    void drop() {
        end();
        bytes_.clear();
        deleteLater();
    }

    OwnedFd fd_;
    QSocketNotifier notifier_;
    RunLoop& timers_;
    std::shared_ptr<std::size_t> connections_;
    SingleInstance::HandoverHandler onHandover_;
    std::function<void()> placeFreed_;
    std::string bytes_;
    std::optional<TimerId> deadline_;
    bool done_ = false;
};

// The listening socket: accepts later copies' connections on the main thread, at most kMaxConnections at once.
// The connections past that wait in the socket's queue, not accepted, until a place is free: each is then read
// in its turn, so a crowd of copies started together all hand over.
class Listener final : public QObject {
public:
    Listener(int fd, std::filesystem::path path, RunLoop& timers, std::shared_ptr<std::size_t> connections,
             SingleInstance::HandoverHandler onHandover)
        : fd_(fd),
          path_(std::move(path)),
          notifier_(fd, QSocketNotifier::Read, this),
          timers_(timers),
          connections_(std::move(connections)),
          onHandover_(std::move(onHandover)) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { accept(); });
    }
    // The socket goes with it: a later copy then finds nobody listening rather than a socket nobody reads.
    ~Listener() override {
        closing_ = true;
        // The readers (every child but the notifier) go first, while the notifier they wake is still here.
        const QObjectList readers = children();
        for (QObject* reader : readers)
            if (reader != &notifier_) delete reader;
        ::unlink(path_.c_str());
    }

private:
    void accept() {
        for (;;) {
            if (*connections_ >= SingleInstance::kMaxConnections) {
                // The rest stay queued; a reader that ends turns the notifier back on.
                notifier_.setEnabled(false);
                return;
            }
            const int fd = ::accept4(fd_.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // none waiting (or out of descriptors: the copy waits and tries again)
            }
            new HandoverReader(fd, this, timers_, connections_, onHandover_, [this] { placeFreed(); });
        }
    }

    // A reader ended: the queue is looked at again from the event loop (never from inside the reader).
    void placeFreed() {
        if (!closing_) notifier_.setEnabled(true);
    }

    OwnedFd fd_;
    std::filesystem::path path_;
    QSocketNotifier notifier_;
    RunLoop& timers_;
    std::shared_ptr<std::size_t> connections_;
    SingleInstance::HandoverHandler onHandover_;
    bool closing_ = false;
};

// The socket's address; false when the path does not fit.
bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Waits until `fd` is ready for `events` or `timeout` passes.
bool waitFor(int fd, short events, std::chrono::milliseconds timeout) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (p.revents & events) != 0;
    }
}

// Sends the whole message on a connected socket, waiting up to `timeout` for room each time.
bool sendAll(int fd, std::string_view message, std::chrono::milliseconds timeout) {
    while (!message.empty()) {
        const ssize_t n = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
        if (n > 0) {
            message.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, timeout)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads what the running copy answers on `fd` until it closes, for up to `timeout`: whether it said it took the
// hand-over.
bool answeredTaken(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string_view expected = SingleInstance::kTakenAnswer;
    std::string answer;
    while (answer.size() < expected.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(fd, POLLIN, left)) return false;
        std::array<char, 16> chunk{};
        const ssize_t n = ::recv(fd, chunk.data(), std::min(chunk.size(), expected.size() - answer.size()), 0);
        if (n > 0) {
            answer.append(chunk.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;  // closed (or reset) before the whole answer
        }
    }
    return answer == expected;
}

}  // namespace

struct SingleInstance::State {
    std::filesystem::path folder;
    int lockFd = -1;
    std::unique_ptr<QObject> listener;
    std::shared_ptr<std::size_t> connections = std::make_shared<std::size_t>(0);
};

SingleInstance::SingleInstance(std::filesystem::path folder) : state_(std::make_unique<State>()) {
    state_->folder = std::move(folder);
}

SingleInstance::~SingleInstance() {
    state_->listener.reset();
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
    const std::filesystem::path path = state_->folder / kSocketName;
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        log::app().error("cannot listen for links: the socket path is too long");
        return false;
    }
    OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // Only this user may connect: the socket is made with no rights for anyone else (its folder is 0700 too).
    const mode_t mask = ::umask(0077);
    const bool bound =
        fd.fd >= 0 &&
        (::unlink(path.c_str()) == 0 || errno == ENOENT) &&  // left behind by a copy that ended without cleaning up
        ::bind(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd.fd, SOMAXCONN) != 0) {
        log::app().error("cannot listen for links: %{public}s", std::string(std::strerror(errno)));
        return false;
    }
    state_->listener =
        std::make_unique<Listener>(std::exchange(fd.fd, -1), path, timers, state_->connections, std::move(onHandover));
    return true;
}

void SingleInstance::stopListening() { state_->listener.reset(); }

bool SingleInstance::handOver(const Handover& handover, std::chrono::milliseconds patience) {
    sockaddr_un address{};
    if (!socketAddress(state_->folder / kSocketName, address)) return false;
    const std::string message = encode(handover);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.fd < 0) return false;
        if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // Closing the sending end tells the running copy that the hand-over is whole; it has until
            // kConnectionTime after its accept to answer, and the second more is for a busy main loop.
            if (!sendAll(fd.fd, message, std::chrono::milliseconds(2000)) || ::shutdown(fd.fd, SHUT_WR) != 0)
                return false;
            return answeredTaken(fd.fd, kConnectionTime + std::chrono::seconds(1));
        }
        // The running copy is still starting up, or its queue of connections is full.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace orvan::ui

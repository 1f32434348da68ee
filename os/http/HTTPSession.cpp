/*
 * Turns the engine's callbacks into tasks that can be awaited. Each request gets a sink and a
 * transfer; run() binds the task's continuation to the sink, starts the transfer and suspends
 * until the sink resumes it with a result or an error. Sink events arrive on the engine thread,
 * one at a time for a transfer, so the sinks here keep their state without locks. What must be
 * ready for the first event, such as the continuation or the open file, is therefore set up before
 * the start.
 */
#include "os/http/HTTP.h"

#include "base/async/Cancellation.h"
#include "base/async/Continuation.h"
#include "os/http/HTTPEngine.h"
#include "os/http/HTTPStreamSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace orvan {

namespace {

// curl's receive buffer for streamed bodies and downloads: large pieces cost far fewer callbacks, file
// writes and stream hand-overs than curl's default of 16 KiB.
constexpr std::size_t kLargeReceiveBuffer = 256 * 1024;

// The outcome of a cancelled task, distinct from HTTPError cancelled, with which the engine
// completes transfers when it shuts down.
std::exception_ptr cancellation() { return std::make_exception_ptr(CancellationError()); }

// The whole body, collected in memory up to a limit.
class DataSink final : public HTTPTransferSink {
public:
    using Result = std::pair<Bytes, HTTPResponse>;

    explicit DataSink(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    void bind(Continuation<Result> continuation) { continuation_.emplace(std::move(continuation)); }

    BodyVerdict body(const std::uint8_t* data, std::size_t size) override {
        // body_ never exceeds maxBytes_, so the subtraction cannot wrap, whereas adding the sizes
        // could. With a limit of 10 and 8 bytes held, a piece of 2 fits and a piece of 3 stops the
        // transfer.
        if (size > maxBytes_ - body_.size()) {
            // Gives the collected memory back now instead of when the sink is destroyed.
            body_ = Bytes();
            return BodyVerdict::stop(
                std::make_exception_ptr(ResponseTooLargeError(static_cast<std::int64_t>(maxBytes_))));
        }
        body_.insert(body_.end(), data, data + size);
        return BodyVerdict::take();
    }

    void complete(std::exception_ptr error, const HTTPResponse& response) override {
        if (!continuation_) return;
        if (error) {
            continuation_->resumeThrowing(std::move(error));
        } else {
            continuation_->resume(Result{std::move(body_), response});
        }
        continuation_.reset();
    }

private:
    const std::size_t maxBytes_;
    std::optional<Continuation<Result>> continuation_;
    Bytes body_;
};

// Writes the body into a file as it arrives.
class DownloadSink final : public HTTPTransferSink {
public:
    // Touches no file yet; open() must succeed before the transfer starts, as body() writes
    // straight to fd_.
    DownloadSink(std::filesystem::path destination, HTTPSession::Progress progress,
                 std::optional<std::int64_t> maxBytes)
        : destination_(std::move(destination)), progress_(std::move(progress)), maxBytes_(maxBytes) {}

    ~DownloadSink() override { closeFile(); }

    void open() {
        fd_ = ::open(destination_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) throw DownloadFileError("open", errno);
        // An existing file keeps its mode through O_CREAT; the body may be private.
        if (::fchmod(fd_, 0600) != 0) {
            // Saved first, because close and unlink may overwrite errno.
            int error = errno;
            closeFile();
            ::unlink(destination_.c_str());
            throw DownloadFileError("open", error);
        }
    }

    void bind(Continuation<HTTPResponse> continuation) { continuation_.emplace(std::move(continuation)); }

    void head(const HTTPResponse& response) override {
        // The expected size only informs the progress callback and limits nothing. It stays unset
        // unless the whole field is a positive number that fits: "1024" gives 1024, while "0",
        // "-5" and "1024, 1024" give none.
        expected_.reset();
        if (auto length = response.headers.value("Content-Length")) {
            std::int64_t value = 0;
            auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
            if (error == std::errc() && end == length->data() + length->size() && value > 0) expected_ = value;
        }
    }

    BodyVerdict body(const std::uint8_t* data, std::size_t size) override {
        const auto total = received_ + static_cast<std::int64_t>(size);
        // Checked before writing, so the file never grows past the limit. With a limit of 100 and
        // 90 received, a piece of 10 is written and one of 11 stops the transfer with none of it
        // written.
        if (maxBytes_ && total > *maxBytes_) {
            return BodyVerdict::stop(std::make_exception_ptr(DownloadTooLargeError(*maxBytes_)));
        }
        std::size_t written = 0;
        while (written < size) {
            ssize_t n = ::write(fd_, data + written, size - written);
            if (n < 0) {
                // A signal interrupted the write before any byte went out, so the same range is
                // tried again. A short write is no error either: the loop goes on from `written`.
                if (errno == EINTR) continue;
                return BodyVerdict::stop(std::make_exception_ptr(DownloadFileError("write", errno)));
            }
            written += static_cast<std::size_t>(n);
        }
        received_ = total;
        if (progress_) {
            // The callback runs on the engine thread, which all transfers of the engine share, so
            // a slow one holds them up. What it throws is dropped here and neither ends the
            // download nor reaches the engine.
            try {
                progress_(received_, expected_);
            } catch (...) {}
        }
        return BodyVerdict::take();
    }

    void complete(std::exception_ptr error, const HTTPResponse& response) override {
        // Closing and removing come before the resume, so the waiting task finds either the closed
        // file or, after an error, no partial one.
        closeFile();
        if (error) ::unlink(destination_.c_str());
        if (!continuation_) return;
        if (error) {
            continuation_->resumeThrowing(std::move(error));
        } else {
            continuation_->resume(response);
        }
        continuation_.reset();
    }

private:
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        // Marks the file as closed, so the destructor's call after complete() cannot close a
        // descriptor number that has since been reused.
        fd_ = -1;
    }

    const std::filesystem::path destination_;
    const HTTPSession::Progress progress_;
    const std::optional<std::int64_t> maxBytes_;
    int fd_ = -1;
    std::int64_t received_ = 0;
    std::optional<std::int64_t> expected_;
    std::optional<Continuation<HTTPResponse>> continuation_;
};

// Starts `transfer` and waits until `sink` resumes the task.
template <class T, class Sink>
Task<T> awaitSink(std::shared_ptr<HTTPTransfer> transfer, std::shared_ptr<Sink> sink) {
    auto starter = [transfer, sink](Continuation<T> continuation) {
        // Must come before start(): an engine already shut down completes the transfer inside
        // start(), on this thread, and the sink needs the continuation by then.
        sink->bind(std::move(continuation));
        transfer->start();
    };
    T result = co_await withContinuation<T>(std::move(starter));
    co_return std::move(result);
}

// As awaitSink; cancelling the task also stops the transfer (before it starts: nothing is sent).
template <class T, class Sink>
Task<T> run(std::shared_ptr<HTTPTransfer> transfer, std::shared_ptr<Sink> sink) {
    // Cancelling does not resume the task directly. The transfer completes with this error, and
    // the sink's complete() passes it on through the continuation, the same path as any other
    // failure.
    std::function<void()> stop = [transfer] { transfer->cancel(cancellation()); };
    Task<T> wait = awaitSink<T>(transfer, sink);
    Task<T> guarded = onCancel(std::move(stop), std::move(wait));
    T result = co_await guarded;
    co_return std::move(result);
}

}  // namespace

HTTPSession::HTTPSession(std::optional<double> transferTimeoutSeconds, std::chrono::milliseconds engineLinger,
                         LoopbackPeerCheck peers)
    : engine_(std::make_shared<HTTPEngine>(engineLinger, std::move(peers))),
      transferTimeoutSeconds_(transferTimeoutSeconds) {}

// Both sessions hold the same engine, which lives until the last of them is gone, but each keeps
// its own transfer limit. Shutting down either one ends the engine for both.
HTTPSession::HTTPSession(HTTPSession& engineOf, std::optional<double> transferTimeoutSeconds)
    : engine_(engineOf.engine_), transferTimeoutSeconds_(transferTimeoutSeconds) {}

HTTPSession::~HTTPSession() = default;

HTTPSession& HTTPSession::shared() {
    // Built by the first call; the language makes threads that call at the same time wait for that
    // one construction.
    static HTTPSession session;
    return session;
}

bool HTTPSession::shutDown(std::chrono::milliseconds bound) { return engine_->shutDown(bound); }

std::size_t HTTPSession::activeTransfers() const { return engine_->activeTransfers(); }

bool HTTPSession::engineThreadRunning() const { return engine_->threadRunning(); }

Task<std::pair<Bytes, HTTPResponse>> HTTPSession::data(HTTPRequest request, std::size_t maxBytes) {
    co_await checkCancelled();
    auto sink = std::make_shared<DataSink>(maxBytes);
    // The session's limit counts only when the request names none. A malformed request throws
    // here, before anything starts.
    auto transfer = engine_->makeTransfer(std::move(request), sink, {.transferLimitSeconds = transferTimeoutSeconds_});
    Task<std::pair<Bytes, HTTPResponse>> task = run<std::pair<Bytes, HTTPResponse>>(transfer, sink);
    std::pair<Bytes, HTTPResponse> result = co_await task;
    co_return std::move(result);
}

Task<StreamedResponse> HTTPSession::stream(HTTPRequest request, StreamOptions options) {
    co_await checkCancelled();
    auto sink = std::make_shared<HTTPStreamSink>(options.dropEventStreamComments);
    auto transfer = engine_->makeTransfer(
        std::move(request), sink,
        {.transferLimitSeconds = transferTimeoutSeconds_, .receiveBufferBytes = kLargeReceiveBuffer});
    // Done before the start, so the sink already has its transfer when the first event arrives.
    sink->attach(transfer);
    Task<StreamedResponse> task = run<StreamedResponse>(transfer, sink);
    StreamedResponse result = co_await task;
    co_return std::move(result);
}

Task<HTTPResponse> HTTPSession::download(HTTPRequest request, std::filesystem::path destination, Progress progress,
                                         std::optional<std::int64_t> maxBytes) {
    co_await checkCancelled();
    auto sink = std::make_shared<DownloadSink>(std::move(destination), std::move(progress), maxBytes);
    auto transfer = engine_->makeTransfer(
        std::move(request), sink,
        {.transferLimitSeconds = transferTimeoutSeconds_, .receiveBufferBytes = kLargeReceiveBuffer});
    // Comes after makeTransfer, which throws for a malformed request, so such a request does not
    // truncate an existing file. A failure to open ends the task before anything is sent.
    sink->open();
    Task<HTTPResponse> task = run<HTTPResponse>(transfer, sink);
    HTTPResponse result = co_await task;
    co_return std::move(result);
}

}  // namespace orvan

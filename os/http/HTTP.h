#pragma once

// HTTP and HTTPS requests, streamed responses and file downloads over libcurl.
//
// One HTTPSession owns one curl multi handle driven by one engine thread of its own, which runs only while
// transfers are in flight (and briefly after); all transfers of the session share its connection cache (HTTP/1.1
// keep-alive, HTTP/2 where the server offers it). Results are handed back to the awaiting tasks through the async
// runtime, so they resume on their own executors; the engine thread runs no caller code except the download progress
// callback.

#include "base/async/AsyncStream.h"
#include "base/async/Task.h"
#include "base/net/LoopbackPeerCheck.h"
#include "os/http/HTTPRecords.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan {

// A response whose head has arrived; its body follows as chunks in the order curl delivers them. The body
// finishes at the end of the transfer or with an HTTPError; dropping the stream stops the transfer. The body
// stream is bounded: while the consumer leaves a few chunks unread the transfer pauses, so a slow reader
// holds the peer back instead of gathering the body in memory.
// Stops a streamed transfer from any thread, whoever reads its body: the body ends with the reason given (a
// CancellationError when null) after the chunks already handed on. Empty for a body no transfer feeds.
struct StreamStop {
    std::function<void(std::exception_ptr reason)> stop;
    // Whether the transfer still runs (false once it has ended).
    std::function<bool()> running;

    void operator()(std::exception_ptr reason) const {
        if (stop) stop(std::move(reason));
    }
    bool runs() const { return running && running(); }
};

struct StreamedResponse {
    HTTPResponse response;
    AsyncStream<Bytes> body;
    StreamStop stop = {};
};

class HTTPEngine;

class HTTPSession {
public:
    // Called on the engine thread as bytes arrive: bytes written so far, and the expected total when the
    // response announces a length. Keep it short; hand the values over to your own executor.
    using Progress = std::function<void(std::int64_t received, std::optional<std::int64_t> expected)>;

    // `transferTimeoutSeconds`: the limit for the whole transfer of every request that names none of its own
    // (none by default: a request is bounded only by its time-out without progress).
    // `engineLinger`: how long the engine thread stays once no transfer runs (the next transfer starts it again).
    // `peers`: the check of every connection to this computer's loopback (LoopbackPeerCheck; a test may name
    // another owner look-up, never leave it out). A connection it refuses fails its request with LoopbackPeerError.
    explicit HTTPSession(std::optional<double> transferTimeoutSeconds = std::nullopt,
                         std::chrono::milliseconds engineLinger = kDefaultEngineLinger, LoopbackPeerCheck peers = {});
    static constexpr std::chrono::milliseconds kDefaultEngineLinger{2000};
    // A session with its own transfer limit on `engineOf`'s engine: the two share one engine thread and one cache
    // of open connections, so that a request sent while the other's event streams keep the thread awake starts no
    // thread of its own.
    HTTPSession(HTTPSession& engineOf, std::optional<double> transferTimeoutSeconds);
    // Stops the engine: transfers still running fail with HTTPError cancelled, then the thread is joined.
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    // The process's session, made on first use and shut down at exit.
    static HTTPSession& shared();

    // Every call's request.timeoutSeconds is the longest wait without progress, never a limit for the whole
    // transfer (that is request.transferTimeoutSeconds, or the session's).

    // The largest body data() gathers unless its caller names another limit: replies read whole are JSON
    // documents, and a peer must not be able to fill the memory with one.
    static constexpr std::size_t kMaxDataBytes = 16 * 1024 * 1024;

    // The whole body and the response. A non-2xx status is a normal result. A body of more than `maxBytes`
    // stops the transfer with ResponseTooLargeError.
    Task<std::pair<Bytes, HTTPResponse>> data(HTTPRequest request, std::size_t maxBytes = kMaxDataBytes);

    struct StreamOptions {
        // When the answer is a text/event-stream: its comment lines (keep-alives) are dropped where the bytes
        // are read, so they wake no reader. They still count as progress for the request's time-out.
        bool dropEventStreamComments = false;
    };

    // Resolves when the final response head has arrived.
    Task<StreamedResponse> stream(HTTPRequest request, StreamOptions options);
    Task<StreamedResponse> stream(HTTPRequest request) { return stream(std::move(request), StreamOptions{}); }

    // Writes the body into `destination` (created or truncated, mode 0600) as it arrives and returns the
    // response; a non-2xx status is a normal result and the file then holds the error body. More than
    // `maxBytes` bytes stop the transfer with DownloadTooLargeError. On any failure the file is removed.
    // `progress` (may be empty) runs on the engine thread, once per write, never for a write beyond maxBytes.
    Task<HTTPResponse> download(HTTPRequest request, std::filesystem::path destination, Progress progress,
                                std::optional<std::int64_t> maxBytes);

    // Ends the session's engine (and so every session's on it) for good, before the process ends: transfers still
    // running fail with HTTPError cancelled, later ones fail so at once, and the engine thread is waited for, up to
    // `bound`. False when the thread has not ended by then (it may be inside libcurl, which must not be used while
    // the process's exit handlers tear down the libraries under it).
    bool shutDown(std::chrono::milliseconds bound);

    // Transfers started and not yet completed on the session's engine (for tests and diagnostics).
    std::size_t activeTransfers() const;
    // Whether the session's engine thread runs: while transfers are in flight, and briefly after.
    bool engineThreadRunning() const;

private:
    std::shared_ptr<HTTPEngine> engine_;
    std::optional<double> transferTimeoutSeconds_;
};

}  // namespace orvan

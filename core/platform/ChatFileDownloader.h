#pragma once

// Downloads of files that chat answers made.
//
// Two layers: a downloader (`FileDownloading`, with `URLSessionFileDownloader` over the HTTP client) that
// streams one request's reply into a file as it arrives, enforces a size limit while the bytes come in, reports
// progress and hands back the response; and `downloadChatFile`, the platform call that fetches one file of one
// chat session: it checks the ids, builds the authenticated request, retries once after a 401, turns a non-2xx
// reply into the service error, verifies the length and moves the file into place only once it is complete.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/async/Task.h"
#include "core/service/PlatformClient.h"
#include "os/http/HTTP.h"

namespace orvan {

// Streams a request's reply body into a file.
class FileDownloading {
public:
    // Bytes written so far, and the expected total when known. Called on the downloader's own thread, never
    // the caller's: hand the values over before touching state of your own.
    using Progress = std::function<void(std::int64_t written, std::optional<std::int64_t> expected)>;

    virtual ~FileDownloading() = default;

    // Writes the reply's body to `destination` and returns the response. A non-2xx status is a normal result,
    // with the error body at `destination`.
    virtual Task<HTTPResponse> download(HTTPRequest request, std::filesystem::path destination, Progress progress) = 0;
};

// The downloader over the HTTP client. The body goes into a hidden temporary file beside the destination as
// it arrives (never whole into memory) and replaces the destination only once complete, so a failed download
// leaves the destination as it was. Any number of downloads may run at once; callbacks run on the
// downloader's own HTTP session thread.
//
// Failures: OrvanAPIError "file_too_large" {0, not retryable} when more than maximumBytes arrive (the
// progress callback is not called for that write); "timeout" and "network" {0, retryable} for the transfer;
// "no_http_response" {0, retryable} when the peer did not answer with HTTP; CancellationError when the calling
// task is cancelled (also before the transfer starts); FileError when the body cannot be written or moved.
class URLSessionFileDownloader final : public FileDownloading {
public:
    // The whole transfer may take at most this long (on top of the request's idle time-out).
    static constexpr double kResourceTimeoutSeconds = 1800;

    // `timeout`: the longest wait without any data, in seconds; a request's own shorter time-out wins.
    // Each downloader has an HTTP session of its own (no cookies, no cache, nothing kept on disk).
    URLSessionFileDownloader(std::int64_t maximumBytes, double timeout);
    ~URLSessionFileDownloader() override;
    URLSessionFileDownloader(const URLSessionFileDownloader&) = delete;
    URLSessionFileDownloader& operator=(const URLSessionFileDownloader&) = delete;

    // The app's downloader: 1 GiB, 60 seconds; made on first use and kept for the life of the process.
    static std::shared_ptr<URLSessionFileDownloader> shared();

    std::int64_t maximumBytes() const noexcept { return maximumBytes_; }

    Task<HTTPResponse> download(HTTPRequest request, std::filesystem::path destination, Progress progress) override;

    // Downloads started and not yet completed.
    std::size_t runningDownloads() const;

private:
    // One running download: where its body goes as it arrives, and where it must end up.
    struct Pending {
        std::filesystem::path destination;
        std::filesystem::path temporary;
    };
    // Shared with the running downloads, which may outlive the downloader object.
    struct State {
        std::mutex lock;  // guards pending and nextID
        std::map<std::uint64_t, Pending> pending;
        std::uint64_t nextID = 1;
    };

    static Task<HTTPResponse> run(std::shared_ptr<HTTPSession> session, std::shared_ptr<State> state,
                                  std::int64_t maximumBytes, HTTPRequest request, std::filesystem::path destination,
                                  Progress progress);

    const std::int64_t maximumBytes_;
    const double timeout_;
    std::shared_ptr<HTTPSession> session_;
    std::shared_ptr<State> state_;
};

// Fetches file `file` of chat session `session` to `target` with `downloader` and returns the file's size.
//
// Both ids must be plain (isSafePathID) or it fails with OrvanAPIError {404, "file_not_found", not
// retryable} before anything happens. Missing folders of the target are created private (0700); the body goes
// to a hidden temporary file in the target's folder, GET base + "v1/chat/sessions/<session>/files/<file>" with
// "Accept-Encoding: identity" and a bearer token valid for 60 more seconds, 60-second time-out; a first 401
// drops the token and asks once more. A non-2xx reply fails with the service's error read from at most the
// first 65,536 bytes of the body; a "Content-Length" that disagrees with the bytes received fails with
// "network". The finished file gets 0600 and replaces the target only then; the temporary file never stays
// behind. Errors of the downloader: OrvanAPIError and CancellationError unchanged, a time-out as "timeout",
// anything else as "network". The token provider's failure and FileError (folders, permissions, the move)
// reach the caller unchanged.
Task<std::int64_t> downloadChatFile(PlatformClient client, std::string session, std::string file,
                                    std::filesystem::path target, std::shared_ptr<FileDownloading> downloader,
                                    FileDownloading::Progress progress);

}  // namespace orvan

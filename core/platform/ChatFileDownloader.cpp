#include "core/platform/ChatFileDownloader.h"

#include "base/Encoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>
#include <vector>

#include "base/Files.h"
#include "base/UUID.h"
#include "base/async/Cancellation.h"
#include "core/platform/SafePathID.h"
#include "core/service/OrvanAPIError.h"

namespace orvan {

namespace {

// The request's idle time-out of the chat file download, and the validity its token must still have.
constexpr double kDownloadTimeoutSeconds = 60;
constexpr double kTokenValiditySeconds = 60;
// The most bytes of an error body that are read to decode the service's error.
constexpr std::size_t kErrorBodyBytes = 65536;

// Removes a file when the scope ends, whatever ends it; a failure to remove is ignored.
struct RemoveOnExit {
    std::filesystem::path path;
    ~RemoveOnExit() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

std::filesystem::path hiddenSibling(const std::filesystem::path& target, std::string_view suffix) {
    return target.parent_path() / ("." + UUID::random().lowercase() + std::string(suffix));
}

// Creates every missing folder of `folder` with 0700; folders that exist keep their permissions.
void createMissingFolders(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::filesystem::path current;
    for (const auto& part : folder.lexically_normal()) {
        if (part.empty()) continue;
        current /= part;
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) throw FileError("create folder", current, ENOTDIR);
            continue;
        }
        if (::mkdir(current.c_str(), 0700) != 0) {
            const int error = errno;
            if (error == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
            throw FileError("create folder", current, error);
        }
        // mkdir's mode passes through the umask; set it exactly.
        if (::chmod(current.c_str(), 0700) != 0) throw FileError("chmod", current, errno);
    }
}

// At most the first `maxBytes` bytes of a file; nothing when it cannot be read.
Bytes readPrefix(const std::filesystem::path& path, std::size_t maxBytes) {
    Bytes out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    out.resize(maxBytes);
    std::size_t filled = 0;
    while (filled < maxBytes) {
        const ssize_t n = ::read(fd, out.data() + filled, maxBytes - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            filled = 0;
            break;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(filled);
    return out;
}

OrvanAPIError fileNotFound() { return OrvanAPIError(404, "file_not_found", false); }

}  // namespace

// ---- URLSessionFileDownloader ----

URLSessionFileDownloader::URLSessionFileDownloader(std::int64_t maximumBytes, double timeout)
    : maximumBytes_(maximumBytes),
      timeout_(timeout),
      session_(std::make_shared<HTTPSession>()),
      state_(std::make_shared<State>()) {}

URLSessionFileDownloader::~URLSessionFileDownloader() = default;

std::shared_ptr<URLSessionFileDownloader> URLSessionFileDownloader::shared() {
    static const std::shared_ptr<URLSessionFileDownloader> downloader =
        std::make_shared<URLSessionFileDownloader>(std::int64_t{1} << 30, 60.0);
    return downloader;
}

std::size_t URLSessionFileDownloader::runningDownloads() const {
    std::lock_guard guard(state_->lock);
    return state_->pending.size();
}

Task<HTTPResponse> URLSessionFileDownloader::download(HTTPRequest request, std::filesystem::path destination,
                                                      Progress progress) {
    const double idle = request.timeoutSeconds;
    if (!(idle > 0 && std::isfinite(idle)) || (timeout_ > 0 && idle > timeout_)) request.timeoutSeconds = timeout_;
    if (!request.transferTimeoutSeconds) request.transferTimeoutSeconds = kResourceTimeoutSeconds;
    return run(session_, state_, maximumBytes_, std::move(request), std::move(destination), std::move(progress));
}

Task<HTTPResponse> URLSessionFileDownloader::run(std::shared_ptr<HTTPSession> session, std::shared_ptr<State> state,
                                                 std::int64_t maximumBytes, HTTPRequest request,
                                                 std::filesystem::path destination, Progress progress) {
    // The entry is stored before the transfer starts and ends with the download, however it ends.
    struct Entry {
        std::shared_ptr<State> state;
        std::uint64_t id = 0;
        ~Entry() {
            std::lock_guard guard(state->lock);
            state->pending.erase(id);
        }
    };
    Entry entry{state};
    const std::filesystem::path temporaryPath = hiddenSibling(destination, ".part");
    {
        std::lock_guard guard(state->lock);
        entry.id = state->nextID++;
        state->pending.emplace(entry.id, Pending{destination, temporaryPath});
    }
    RemoveOnExit temporary{temporaryPath};

    HTTPSession::Progress forward = [progress = std::move(progress), maximumBytes](
                                        std::int64_t written, std::optional<std::int64_t> expected) {
        if (!progress || written > maximumBytes) return;
        progress(written, expected && *expected > 0 ? expected : std::nullopt);
    };

    std::optional<HTTPResponse> response;
    std::optional<OrvanAPIError> failure;
    std::optional<FileError> fileFailure;
    try {  // a catch of its own: each failure is told apart by its type
        auto transfer = session->download(std::move(request), temporaryPath, std::move(forward), maximumBytes);
        response = co_await std::move(transfer);
    } catch (const CancellationError&) {
        throw;
    } catch (const OrvanAPIError&) {
        throw;
    } catch (const DownloadTooLargeError&) {
        failure = OrvanAPIError(0, "file_too_large", false);
    } catch (const DownloadFileError& error) {
        fileFailure = FileError(error.operation, temporaryPath, error.errorNumber);
    } catch (const HTTPError& error) {
        switch (error.kind) {
            case HTTPError::Kind::timedOut: failure = OrvanAPIError::transport("timeout"); break;
            case HTTPError::Kind::notHTTP: failure = OrvanAPIError(0, "no_http_response", true); break;
            default: failure = OrvanAPIError::transport("network"); break;
        }
    }
    if (failure) throw *failure;
    if (fileFailure) throw *fileFailure;

    // The body is complete: it takes the destination's place in one step.
    if (::rename(temporaryPath.c_str(), destination.c_str()) != 0) throw FileError("move", destination, errno);
    temporary.path.clear();
    co_return std::move(*response);
}

// ---- the chat file download ----

Task<std::int64_t> downloadChatFile(PlatformClient client, std::string session, std::string file,
                                    std::filesystem::path target, std::shared_ptr<FileDownloading> downloader,
                                    FileDownloading::Progress progress) {
    if (!isSafePathID(session) || !isSafePathID(file)) throw fileNotFound();

    createMissingFolders(target.parent_path());
    RemoveOnExit temporary{hiddenSibling(target, ".download")};
    const URL address = client.url("v1/chat/sessions/" + session + "/files/" + file);

    HTTPResponse response;
    for (bool lastAttempt = false;; lastAttempt = true) {
        auto tokenTask = client.tokens()->accessToken(kTokenValiditySeconds);
        const std::string token = co_await std::move(tokenTask);

        HTTPRequest request;
        request.method = "GET";
        request.url = address.str();
        request.timeoutSeconds = kDownloadTimeoutSeconds;
        request.headers.add("Accept-Encoding", "identity");
        request.headers.add("Authorization", "Bearer " + token);

        auto transfer = mappingTransportFailures(downloader->download(std::move(request), temporary.path, progress));
        response = co_await std::move(transfer);

        if (response.status == 401 && !lastAttempt) {
            auto invalidation = client.tokens()->invalidate();
            co_await std::move(invalidation);
            continue;
        }
        break;
    }

    if (response.status < 200 || response.status > 299)
        throw OrvanAPIError::decode(response.status, readPrefix(temporary.path, kErrorBodyBytes), response.headers);

    const auto size = static_cast<std::int64_t>(fileSize(temporary.path).value_or(0));
    if (const auto length = response.headers.value("Content-Length")) {
        if (const auto announced = parseDecimalInteger(*length); announced && *announced != size)
            throw OrvanAPIError::transport("network");
    }
    // Made files are the person's chat content: private like every other file the app keeps.
    setPermissions(temporary.path, 0600);
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) throw FileError("move", target, errno);
    temporary.path.clear();
    co_return size;
}

}  // namespace orvan

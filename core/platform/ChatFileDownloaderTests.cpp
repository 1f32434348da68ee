#include "core/platform/ChatFileDownloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Files.h"
#include "base/async/Async.h"
#include "base/async/BlockingGuard.h"
#include "core/platform/SafePathID.h"
#include "tests/support/ErrorCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using testing::FakeTokenProvider;
namespace fs = std::filesystem;
using testing::apiErrorOf;
using testing::errorOf;
using testing::LoopbackServer;
using testing::runTask;

// Writes each queued reply's body to the destination, or throws its error.
class FakeDownloader : public FileDownloading {
public:
    struct Reply {
        int status = 200;
        std::string body;
        HTTPHeaders headers;
        std::exception_ptr error;
    };
    std::deque<Reply> replies;
    std::vector<HTTPRequest> requests;
    std::vector<fs::path> destinations;

    void reply(int status, std::string body, HTTPHeaders headers = {}) {
        replies.push_back(Reply{status, std::move(body), std::move(headers), nullptr});
    }
    template <class E>
    void fail(E error) {
        replies.push_back(Reply{0, {}, {}, std::make_exception_ptr(std::move(error))});
    }

    Task<HTTPResponse> download(HTTPRequest request, fs::path destination, Progress progress) override {
        requests.push_back(request);
        destinations.push_back(destination);
        if (replies.empty()) throw Error("no reply queued");
        Reply next = std::move(replies.front());
        replies.pop_front();
        if (next.error) std::rethrow_exception(next.error);
        {
            std::ofstream out(destination, std::ios::binary | std::ios::trunc);
            out << next.body;
        }
        if (progress) progress(static_cast<std::int64_t>(next.body.size()), std::nullopt);
        HTTPResponse response;
        response.status = next.status;
        response.headers = next.headers;
        response.url = request.url;
        co_return response;
    }
};

// The test's own check of what landed, read on the test's thread.
std::string contents(const fs::path& path) {
    AllowBlocking checking;
    return readTextFile(path, 1 << 30);
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct ChatFileDownloadTest : ::testing::Test {
    TemporaryDirectory temporary;
    fs::path folder = temporary.path() / "chat files" / "s-1";
    fs::path target = folder / "report.pdf";
    std::shared_ptr<FakeTokenProvider> tokens = std::make_shared<FakeTokenProvider>();
    std::shared_ptr<FakeDownloader> downloader = std::make_shared<FakeDownloader>();
    PlatformClient client{*URL::parse("https://platform.example.com/base"), tokens,
                          std::make_shared<testing::FakeHTTPTransport>()};

    std::int64_t download(std::string session = "s-1", std::string file = "f-1",
                          FileDownloading::Progress progress = {}) {
        return runTask(
            downloadChatFile(client, std::move(session), std::move(file), target, downloader, std::move(progress)));
    }
    void writeOldTarget() {
        fs::create_directories(folder);
        writeFileAtomic(target, std::string_view("old"));
    }
};

TEST(SafePathID, AcceptsOnlyPlainIDs) {
    for (const char* good : {"a", "abc-DEF-123", "0123456789012345678901234567890123456789012345678901234567890123"})
        EXPECT_TRUE(isSafePathID(good)) << good;
    for (const char* bad : {"", "01234567890123456789012345678901234567890123456789012345678901234", "a/b", "a.b", "..",
                            "a_b", "a b", "caf\xC3\xA9", "a%2F", "a\nb"})
        EXPECT_FALSE(isSafePathID(bad)) << bad;
}

TEST_F(ChatFileDownloadTest, UnsafeIDsFailBeforeAnythingHappens) {
    for (const auto& [session, file] : std::vector<std::pair<std::string, std::string>>{
             {"", "f"}, {"s", std::string(65, 'f')}, {"s/../x", "f"}, {"s", "f.pdf"}, {"s", "f 1"}}) {
        const auto error = apiErrorOf([&] { download(session, file); });
        EXPECT_EQ(error, OrvanAPIError(404, "file_not_found", false));
    }
    EXPECT_TRUE(downloader->requests.empty());
    EXPECT_TRUE(tokens->asked.empty());
    EXPECT_FALSE(fs::exists(temporary.path() / "chat files"));
}

TEST_F(ChatFileDownloadTest, DownloadsIntoPlaceWithPrivateModes) {
    downloader->reply(200, "%PDF-1.7 body", {{"Content-Length", "13"}});
    std::vector<std::int64_t> progress;
    EXPECT_EQ(download("s-1", "f-1", [&](std::int64_t written, auto) { progress.push_back(written); }), 13);

    EXPECT_EQ(contents(target), "%PDF-1.7 body");
    EXPECT_EQ(permissions(target), 0600u);
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(folder.parent_path()), 0700u);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"report.pdf"});
    EXPECT_EQ(progress, std::vector<std::int64_t>{13});

    ASSERT_EQ(downloader->requests.size(), 1u);
    const auto& request = downloader->requests[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://platform.example.com/base/v1/chat/sessions/s-1/files/f-1");
    EXPECT_EQ(request.timeoutSeconds, 60);
    EXPECT_EQ(request.headers.value("Accept-Encoding"), "identity");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok-1");
    EXPECT_FALSE(request.headers.contains("Accept"));
    EXPECT_FALSE(request.headers.contains("Idempotency-Key"));
    EXPECT_EQ(tokens->asked, std::vector<double>{60});
    // The body went to a hidden file in the target's folder.
    const auto temporaryName = downloader->destinations[0].filename().string();
    EXPECT_EQ(downloader->destinations[0].parent_path(), folder);
    EXPECT_TRUE(temporaryName.starts_with(".") && temporaryName.ends_with(".download")) << temporaryName;
}

TEST_F(ChatFileDownloadTest, ReplacesAnExistingFileAndKeepsExistingFolderModes) {
    writeOldTarget();
    setPermissions(folder, 0755);
    downloader->reply(200, "new");
    EXPECT_EQ(download(), 3);
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(permissions(folder), 0755u);
}

TEST_F(ChatFileDownloadTest, RetriesOnceAfterA401) {
    downloader->reply(401, R"({"error":{"code":"token_expired"}})");
    downloader->reply(200, "ok");
    EXPECT_EQ(download(), 2);
    EXPECT_EQ(tokens->invalidated, 1);
    ASSERT_EQ(downloader->requests.size(), 2u);
    EXPECT_EQ(downloader->requests[1].headers.value("Authorization"), "Bearer tok-2");
    EXPECT_EQ(downloader->destinations[0], downloader->destinations[1]);

    downloader->reply(401, R"({"error":{"code":"first"}})");
    downloader->reply(401, R"({"error":{"code":"second"}})");
    const auto error = apiErrorOf([&] { download(); });
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.code(), "second");
    EXPECT_EQ(tokens->invalidated, 2);
}

TEST_F(ChatFileDownloadTest, AnErrorReplyIsDecodedAndLeavesTheOldFile) {
    writeOldTarget();
    downloader->reply(404, R"({"error":{"code":"file_missing","request_id":"r-9"}})", {{"X-Request-Id", "r-9"}});
    const auto error = apiErrorOf([&] { download(); });
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.code(), "file_missing");
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"report.pdf"});

    // Only the first 64 KiB of an error body are read: junk beyond them does not spoil the error before it.
    downloader->reply(500, R"({"error":{"code":"padded"}})" + std::string(70000, ' ') + "x");
    EXPECT_EQ(apiErrorOf([&] { download(); }).code(), "padded");
}

TEST_F(ChatFileDownloadTest, ContentLengthMustMatchWhenItIsANumber) {
    writeOldTarget();
    downloader->reply(200, "short", {{"Content-Length", "9"}});
    EXPECT_EQ(apiErrorOf([&] { download(); }), OrvanAPIError::transport("network"));
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"report.pdf"});

    downloader->reply(200, "abc", {{"Content-Length", "three"}});
    EXPECT_EQ(download(), 3);
    downloader->reply(200, "");
    EXPECT_EQ(download(), 0);
    EXPECT_EQ(contents(target), "");
}

TEST_F(ChatFileDownloadTest, DownloaderFailuresAreMapped) {
    struct Case {
        std::function<void(FakeDownloader&)> queue;
        OrvanAPIError expected;
    };
    const std::vector<Case> cases = {
        {[](FakeDownloader& d) { d.fail(OrvanAPIError(0, "file_too_large", false)); },
         OrvanAPIError(0, "file_too_large", false)},
        {[](FakeDownloader& d) { d.fail(HTTPError(HTTPError::Kind::timedOut, "slow")); },
         OrvanAPIError::transport("timeout")},
        {[](FakeDownloader& d) { d.fail(HTTPError(HTTPError::Kind::network, "reset")); },
         OrvanAPIError::transport("network")},
        {[](FakeDownloader& d) { d.fail(FileError("move", "/x", ENOSPC)); }, OrvanAPIError::transport("network")},
    };
    for (const auto& c : cases) {
        c.queue(*downloader);
        EXPECT_EQ(apiErrorOf([&] { download(); }), c.expected);
    }
    downloader->fail(CancellationError());
    EXPECT_THROW(download(), CancellationError);
    tokens->failWith(Error("no token"));
    EXPECT_EQ(errorOf<Error>([&] { download(); }, Error("none")).what(), std::string("no token"));
    EXPECT_EQ(namesIn(folder), std::set<std::string>{});
}

// ---- the real downloader, against a server on 127.0.0.1 ----

struct LoopbackDownloadTest : ::testing::Test {
    TemporaryDirectory temporary;
    LoopbackServer server;
    void SetUp() override { server.start(); }

    HTTPRequest get(const std::string& path) {
        HTTPRequest request;
        request.url = server.url(path);
        return request;
    }
};

TEST_F(LoopbackDownloadTest, EnforcesTheLimitAndReportsProgress) {
    auto downloader = std::make_shared<URLSessionFileDownloader>(1000, 10);
    server.route("GET", "/exact", 200, std::string(1000, 'a'));
    server.route("GET", "/over", 200, std::string(1001, 'b'));
    const fs::path destination = temporary.path() / "file.bin";

    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> progress;
    FileDownloading::Progress record = [&](std::int64_t written, std::optional<std::int64_t> expected) {
        std::lock_guard guard(mutex);
        progress.emplace_back(written, expected);
    };
    const auto response = runTask(downloader->download(get("exact"), destination, record));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(contents(destination), std::string(1000, 'a'));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{1000}, std::optional<std::int64_t>(1000)));

    progress.clear();
    const auto error = apiErrorOf([&] { runTask(downloader->download(get("over"), destination, record)); });
    EXPECT_EQ(error, OrvanAPIError(0, "file_too_large", false));
    EXPECT_EQ(contents(destination), std::string(1000, 'a'));
    for (const auto& [written, expected] : progress) EXPECT_LE(written, 1000);
    EXPECT_EQ(namesIn(temporary.path()), std::set<std::string>{"file.bin"});
    EXPECT_EQ(downloader->runningDownloads(), 0u);
}

TEST_F(LoopbackDownloadTest, StreamedBodyHasNoTotalAndAnErrorStatusIsAResult) {
    auto downloader = std::make_shared<URLSessionFileDownloader>(1 << 20, 10);
    server.routeStream("GET", "/stream");
    server.route("GET", "/missing", 404, R"({"error":{"code":"nope"}})");
    const fs::path destination = temporary.path() / "f";

    std::thread writer([&] {
        auto stream = server.waitForStream();
        if (!stream) return;
        stream->write("one,");
        stream->write("two");
        stream->finish();
    });
    std::vector<std::optional<std::int64_t>> totals;
    const auto response = runTask(
        downloader->download(get("stream"), destination,
                             [&](std::int64_t, std::optional<std::int64_t> expected) { totals.push_back(expected); }));
    writer.join();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(contents(destination), "one,two");
    ASSERT_FALSE(totals.empty());
    for (const auto& total : totals) EXPECT_EQ(total, std::nullopt);

    EXPECT_EQ(runTask(downloader->download(get("missing"), destination, {})).status, 404);
    EXPECT_EQ(contents(destination), R"({"error":{"code":"nope"}})");

    HTTPRequest hanging = get("hang");
    server.routeHang("GET", "/hang");
    hanging.timeoutSeconds = 0.3;
    EXPECT_EQ(apiErrorOf([&] { runTask(downloader->download(hanging, temporary.path() / "g", {})); }),
              OrvanAPIError::transport("timeout"));
    EXPECT_EQ(namesIn(temporary.path()), std::set<std::string>{"f"});
}

TEST_F(LoopbackDownloadTest, ChatFileEndToEnd) {
    auto tokens = std::make_shared<FakeTokenProvider>();
    PlatformClient client{*URL::parse(server.baseURL()), tokens, std::make_shared<testing::FakeHTTPTransport>()};
    auto downloader = std::make_shared<URLSessionFileDownloader>(1 << 20, 10);
    std::atomic<int> calls{0};
    server.route("GET", "/v1/chat/sessions/s-1/files/f-1", [&](const auto& request, auto& response) {
        if (calls++ == 0) {
            response.status = 401;
            response.body = R"({"error":{"code":"token_expired"}})";
            return;
        }
        response.body =
            request.header("Accept-Encoding").value_or("") + "|" + request.header("Authorization").value_or("");
    });
    const fs::path target = temporary.path() / "new" / "answer.txt";
    const auto size = runTask(downloadChatFile(client, "s-1", "f-1", target, downloader, {}));
    EXPECT_EQ(contents(target), "identity|Bearer tok-2");
    EXPECT_EQ(size, static_cast<std::int64_t>(contents(target).size()));
    EXPECT_EQ(permissions(target), 0600u);
    EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"answer.txt"});
}

TEST_F(LoopbackDownloadTest, CancellingTheCallerStopsTheTransferAndCleansUp) {
    auto tokens = std::make_shared<FakeTokenProvider>();
    PlatformClient client{*URL::parse(server.baseURL()), tokens, std::make_shared<testing::FakeHTTPTransport>()};
    auto downloader = std::make_shared<URLSessionFileDownloader>(1 << 20, 10);
    server.routeStream("GET", "/v1/chat/sessions/s-1/files/f-1");
    const fs::path target = temporary.path() / "answer.txt";
    writeFileAtomic(target, std::string_view("old"));

    RunLoop loop;
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    FileDownloading::Progress progress = [&](std::int64_t, std::optional<std::int64_t>) {
        std::lock_guard guard(mutex);
        arrived = true;
        changed.notify_all();
    };
    auto handle = spawn(loop, downloadChatFile(client, "s-1", "f-1", target, downloader, progress));
    std::thread writer([&] {
        auto stream = server.waitForStream();
        if (!stream) return;
        stream->write("partial");
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(5), [&] { return arrived; });
        }
        handle.cancel();
        stream->waitUntilDisconnected();
    });
    EXPECT_THROW(loop.runUntilDone(handle.value()), CancellationError);
    writer.join();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(namesIn(temporary.path()), std::set<std::string>{"answer.txt"});
    EXPECT_EQ(downloader->runningDownloads(), 0u);

    // A caller that is cancelled before it starts never reaches the server.
    const auto before = server.requestCount();
    auto early = spawn(loop, downloadChatFile(client, "s-1", "f-1", target, downloader, {}));
    early.cancel();
    EXPECT_THROW(loop.runUntilDone(early.value()), CancellationError);
    EXPECT_EQ(server.requestCount(), before);
}

}  // namespace
}  // namespace orvan

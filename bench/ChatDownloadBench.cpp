// A 1 GiB chat file download (downloadChatFile with the app's shared downloader) from a server on
// 127.0.0.1 that makes the body up as it sends it, against the plain counterpart: a socket read loop that
// writes the same bytes to a file. Reports throughput, the ratio to the counterpart, and the process's
// peak resident memory above its level at the start of the download (goal: flat, under 64 MB), since the
// body must go to disk as it arrives and never whole into memory.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "LoopbackBody.h"
#include "base/Files.h"
#include "base/URL.h"
#include "base/async/Async.h"
#include "core/platform/ChatFileDownloader.h"
#include "core/service/HTTPTransport.h"

namespace {

using bench::GeneratingServer;
using bench::resetPeak;
using bench::statusKilobytes;
using Clock = std::chrono::steady_clock;
constexpr std::int64_t kBodyBytes = std::int64_t{1} << 30;

double secondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class FixedToken final : public orvan::PlatformTokenProvider {
public:
    orvan::Task<std::string> accessToken(double) override { co_return "bench-token"; }
    orvan::Task<void> invalidate() override { co_return; }
};

// The counterpart: request the body over a plain socket and write it to a file as it arrives.
std::int64_t rawCopy(int port, const std::filesystem::path& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    const std::string request = "GET /raw HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::int64_t total = 0;
    std::string buffer(64 << 10, '\0');
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
        total += n;
    }
    ::close(out);
    ::close(fd);
    return total;
}

void BM_ChatFileDownload1GiB(benchmark::State& state) {
    state.SetLabel("downloadChatFile (PlatformChat::download, as MadeFiles fetches a file)");
    GeneratingServer server(kBodyBytes);
    orvan::TemporaryDirectory folder;
    const auto base = *orvan::URL::parse("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    orvan::PlatformClient client(base, std::make_shared<FixedToken>(), orvan::sharedTransport());
    auto downloader = orvan::URLSessionFileDownloader::shared();

    double downloadSeconds = 0;
    double rawSeconds = 0;
    std::int64_t peakAboveStartKB = 0;
    for (auto _ : state) {
        const auto target = folder.path() / "files" / "big.bin";
        resetPeak();
        const std::int64_t startKB = statusKilobytes("VmRSS");
        orvan::RunLoop loop;
        auto t0 = Clock::now();
        const std::int64_t size =
            loop.runUntilDone(orvan::downloadChatFile(client, "s-1", "f-1", target, downloader, {}));
        auto t1 = Clock::now();
        peakAboveStartKB = std::max(peakAboveStartKB, statusKilobytes("VmHWM") - startKB);
        if (size != kBodyBytes) state.SkipWithError("wrong size");
        std::filesystem::remove(target);

        const auto rawTarget = folder.path() / "raw.bin";
        auto t2 = Clock::now();
        const std::int64_t raw = rawCopy(server.port(), rawTarget);
        auto t3 = Clock::now();
        if (raw < kBodyBytes) state.SkipWithError("raw copy failed");
        std::filesystem::remove(rawTarget);

        downloadSeconds += secondsOf(t1 - t0);
        rawSeconds += secondsOf(t3 - t2);
        state.SetIterationTime(secondsOf(t1 - t0));
    }
    const double megabytes = static_cast<double>(state.iterations() * kBodyBytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodyBytes));
    state.counters["MB_per_s"] = benchmark::Counter(megabytes / downloadSeconds);
    state.counters["raw_MB_per_s"] = benchmark::Counter(megabytes / rawSeconds);
    state.counters["ratio_to_raw"] = benchmark::Counter(downloadSeconds / rawSeconds);
    state.counters["peak_rss_above_start_MB"] = benchmark::Counter(static_cast<double>(peakAboveStartKB) / 1024.0);
}
BENCHMARK(BM_ChatFileDownload1GiB)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

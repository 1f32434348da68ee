// bench_stored_recordings COUNT [--ranges N] [--audio-ms MS] [--live]: puts COUNT meetings recorded on this
// computer and delivered into the recording store of the app of this session (its application support folder and
// its keychain, as a started app finds them) and tells the local backend fixture on 127.0.0.1:8090 of each, so
// that the service knows them when the app asks (sealed, every range durable and committed, the transcript
// complete). It writes through the store's own code, as the capture does: one range a second of the meeting,
// each range MS milliseconds (default 100) of a quiet tone as its sealed file and the rest of the second a silence
// span, N ranges (default 14,400: four hours) a meeting. By default the meetings were recorded with Record
// offline, so their audio stays on this computer after the delivery and the app reads and proves every range at
// its start; with --live they were recorded live, and their audio leaves this computer once delivered (the
// manifest and its ranges stay), as it does in the app. The meetings are a day apart, the newest yesterday.
// Prints the identity folder, then one line a meeting (local id, service id) and the bytes the folder holds.
//
// Run it inside the desktop session while bench_signed_in_device serves (bench/desktop/recording-cpu's STORED).

#include <curl/curl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/keychain/KeychainVault.h"
#include "base/Time.h"
#include "base/UUID.h"
#include "base/async/Clock.h"
#include "core/service/LoopbackBackendCheck.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/paths/AppPaths.h"
#include "recordings/controller/RecordingsModel.h"
#include "recordings/store/RecordingStore.h"

namespace orvan {
namespace {

// The account the local backend fixture signs every device in to.
const Identity kFixtureIdentity{"user-local", "workspace-local"};
constexpr std::int64_t kSampleRate = 16000;
// Ranges written to the store in one durable step, about what ten minutes of capture hand it.
constexpr std::int64_t kBatchSeconds = 600;

struct Options {
    int count = 0;
    std::int64_t ranges = 14'400;
    std::int64_t audioMilliseconds = 100;
    bool live = false;
};

// 16-bit little-endian samples of a quiet 220 Hz tone.
std::vector<std::uint8_t> toneBytes(std::int64_t samples) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(samples) * 2);
    for (std::int64_t i = 0; i < samples; ++i) {
        const auto value =
            static_cast<std::int16_t>(std::lround(1500 * std::sin(2 * M_PI * 220 * double(i) / kSampleRate)));
        bytes[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(value & 0xff);
        bytes[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>((value >> 8) & 0xff);
    }
    return bytes;
}

std::size_t keepReply(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// POSTs the body to the fixture; its status, or 0 when it could not be reached. The reply goes into `reply`.
long post(const std::string& path, const std::string& body, std::string& reply) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return 0;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string url = "http://127.0.0.1:8090" + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

// One meeting, written as the capture writes one and then delivered: its manifest as the app leaves it.
RecordingManifest writeMeeting(RecordingStore& store, const Options& options, int index, const UUID& serverID,
                               const std::vector<std::uint8_t>& tone) {
    const std::int64_t audio = tone.size() / 2;
    const TimePoint createdAt = std::chrono::system_clock::now() - std::chrono::hours(24 * (index + 1));
    RecordingManifest m = RecordingManifest::make(
        UUID::random(), store.ownerIdentity(), "Planning meeting " + std::to_string(index + 1), createdAt, kSampleRate);
    if (options.live) m.liveCapture = true;
    else m.recordedOffline = true;
    store.save(m);
    std::vector<RecordingStore::BatchEntry> batch;
    for (std::int64_t second = 0; second < options.ranges; ++second) {
        const std::int64_t start = second * kSampleRate;
        batch.push_back({start, audio, tone});
        if (audio < kSampleRate) batch.push_back({start + audio, kSampleRate - audio, {}});
        if ((second + 1) % kBatchSeconds == 0 || second + 1 == options.ranges) {
            store.appendBatch(batch, m.id, false);
            batch.clear();
        }
    }
    store.bindRemote(m.id, serverID);
    m = store.transition(m.id, CaptureState::stopped, 0);
    // A live capture's last checkpoint; a meeting recorded offline is sent once it is queued for its transcript.
    if (options.live) m = store.acknowledgeCheckpoint(m.id, LiveCheckpointMark{m.revision, *m.totalSamples});
    else m = store.setQueued(m.id, true);
    std::set<UUID> all;
    for (const AudioRange& range : m.ranges) all.insert(range.id);
    m = store.applyReceipt(m.id, m.revision, all, all, true);
    // Audio that stays here is done with once the service confirmed it: nothing waits any more.
    if (m.processing != ProcessingState::complete)
        m = store.markProcessing(m.id, ProcessingState::complete, std::nullopt);
    return m;
}

std::string deliveredBody(const RecordingManifest& m, const UUID& serverID) {
    nlohmann::json ranges = nlohmann::json::array();
    for (const AudioRange& range : m.ranges)
        ranges.push_back({{"id", range.id.lowercase()},
                          {"start", range.startSample},
                          {"end", range.endSample},
                          {"sha256", range.sha256}});
    return nlohmann::json{{"id", serverID.lowercase()}, {"idempotency_key", m.id.uppercase()},
                          {"title", m.title},           {"recorded_at", formatRFC3339(m.createdAt, 3)},
                          {"live", m.isLive()},         {"total_samples", *m.totalSamples},
                          {"ranges", std::move(ranges)}}
        .dump();
}

std::uintmax_t bytesUnder(const std::filesystem::path& folder) {
    std::uintmax_t total = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error)) total += it->file_size(error);
    return total;
}

int run(const Options& options) {
    std::shared_ptr<OrvanKeychain> keychain = KeychainVault::keychain(systemClock());
    if (!keychain || !keychain->lasting()) {
        std::fprintf(stderr, "bench_stored_recordings: no lasting secret store for the store's key\n");
        return 1;
    }
    // The fixture's routes for runs by hand ask for its key.
    const std::optional<std::string> key = LoopbackBackendCheck::localBackendKey(*URL::parse("http://127.0.0.1:8090/"));
    if (!key) {
        std::fprintf(stderr,
                     "bench_stored_recordings: the local backend's key is not in its file (orvan-local-backend)\n");
        return 1;
    }
    const Identity identity = kFixtureIdentity;
    const KeychainName name(RecordingsModel::kKeychainBase, "key." + identity.storageID(),
                            std::string(OrvanEnvironment::current().storageSuffix()));
    RecordingsModel::OpenedStore opened = RecordingsModel::openIdentityStore(
        keychain, name, RecordingStore::defaultRoot(AppPaths::shared()), identity, systemClock().wallNow());
    RecordingStore& store = *opened.store;
    std::printf("%s\n", store.root().c_str());
    const std::vector<std::uint8_t> tone = toneBytes(options.audioMilliseconds * kSampleRate / 1000);
    for (int i = 0; i < options.count; ++i) {
        const UUID serverID = UUID::random();
        const RecordingManifest m = writeMeeting(store, options, i, serverID, tone);
        std::string reply;
        const long status = post("/local/recordings/delivered?key=" + *key, deliveredBody(m, serverID), reply);
        if (status != 201) {
            std::fprintf(stderr, "bench_stored_recordings: the local backend answered %ld: %s\n", status,
                         reply.c_str());
            return 1;
        }
        std::printf("%s %s\n", m.id.uppercase().c_str(), serverID.lowercase().c_str());
        std::fflush(stdout);
    }
    std::printf("%ju bytes\n", bytesUnder(store.root()));
    return 0;
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    orvan::Options options;
    bool counted = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--live") {
            options.live = true;
        } else if ((arg == "--ranges" || arg == "--audio-ms") && i + 1 < argc) {
            const std::int64_t value = std::atoll(argv[++i]);
            (arg == "--ranges" ? options.ranges : options.audioMilliseconds) = value;
        } else if (!counted) {
            options.count = std::atoi(arg.c_str());
            counted = true;
        } else {
            counted = false;
            break;
        }
    }
    if (!counted || options.count < 0 || options.ranges < 1 || options.audioMilliseconds < 1 ||
        options.audioMilliseconds > 1000) {
        std::fprintf(stderr, "usage: bench_stored_recordings COUNT [--ranges N] [--audio-ms 1..1000] [--live]\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        return orvan::run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_stored_recordings: %s\n", error.what());
        return 1;
    }
}

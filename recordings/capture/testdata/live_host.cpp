// A live meeting host that tests run against the local backend: it records the private PulseAudio server's
// microphone through the capture engine into a store, streams the recording to the service through live
// streaming while it is captured, and, once the stop file appears, stops the capture and hands the rest to
// live delivery, which seals it. Tests may kill it with SIGKILL at any moment.
//
//   orvan-live-host <pulse address> <service origin> <device id> <token> <store root> <key file> <stop file>
//                   [<free bytes of the store's volume>]
//
// Output, one line each: "pid <n>", "recording <local id> <service id>", "started", then "durable <n> acked <total>
// held <bytes>" whenever a stored state changes, and at the end "delivered <durable> <complete 0|1>". Exit 0 after the
// delivery; 1 with a line "failed <what>" on an error.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RepeatingTimer.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/service/HTTPTransport.h"
#include "os/audio/AudioServer.h"
#include "os/crypto/Crypto.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/MicrophoneSource.h"
#include "recordings/capture/testdata/HostProgram.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LaneTransport.h"
#include "recordings/live/LiveDelivery.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/live/LiveStreaming.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/HeldAudio.h"
#include "recordings/store/RecordingStore.h"

namespace {

using namespace orvan;
using namespace std::chrono_literals;

using testing::say;
using testing::until;

int host(int argc, char** argv) {
    AllowBlocking setup;  // a test program: its main loop may wait for files and the store
    const std::string pulseAddress = argv[1], origin = argv[2], device = argv[3], token = argv[4];
    const std::filesystem::path root = argv[5], keyFile = argv[6], stopFile = argv[7];
    std::optional<std::int64_t> freeBytes;
    if (argc > 8) freeBytes = std::stoll(argv[8]);

    RunLoop& loop = RunLoop::main();
    auto http = std::make_shared<URLSessionTransport>();
    const ServiceClient client(origin, http, device);
    const AccessGrant grant = loop.runUntilDone(client.entitlement(token));
    if (!grant.nativeAuthorization) throw Error("no native authorization");
    const std::string native = *grant.nativeAuthorization;
    auto store =
        std::make_shared<RecordingStore>(root, grant.identity, crypto::SymmetricKey(readFile(keyFile, 32)), false);

    RecordingManifest m = RecordingManifest::make(UUID::random(), grant.identity, "Live meeting",
                                                  std::chrono::system_clock::now(), 16000);
    m.liveCapture = true;
    store->save(m);
    const RemoteRecording remote = loop.runUntilDone(client.create(m, token, true, nlohmann::json::object()));
    m = store->bindRemote(m.id, *UUID::parse(remote.recordingID));
    const UUID id = m.id;
    say("recording " + id.lowercase() + " " + m.serverRecordingID->lowercase());

    auto engine = MacCapture::create(
        [freeBytes]() -> std::optional<std::int64_t> {
            if (freeBytes) return freeBytes;
            return std::int64_t(std::filesystem::space(std::filesystem::temp_directory_path()).available);
        },
        loop);
    auto gate = std::make_shared<LiveFirst>(loop);
    auto transport = laneTransport(
        client, [] { return true; },
        [token, native]() -> Task<std::optional<URLSessionLaneTransport::Credentials>> {
            co_return URLSessionLaneTransport::Credentials{token, native};
        });
    auto streaming = LiveStreaming::create(
        {.recorder = engine, .transport = transport, .clock = transport->clock(), .liveFirst = gate});
    auto delivery = LiveDelivery::create(client, engine, std::make_shared<ForegroundTransfers>(http), gate);
    delivery->setContext([&] {
        return std::optional<LiveDelivery::Context>({token, grant.identity, native, grant.validUntil, false});
    });
    delivery->setNetworkAllowed([] { return true; });
    delivery->setNetworkAvailable([] { return true; });
    delivery->setIsStreaming([&](const UUID& r) { return streaming->isStreaming(r); });

    RecordingManifest latest = m;
    auto tell = [&](const RecordingManifest& changed) {
        if (changed.id != id) return;
        latest = changed;
        say("durable " + std::to_string(changed.durableRangeIDs.size()) + " acked " +
            std::to_string(changed.liveCheckpoint ? changed.liveCheckpoint->totalSamples : 0) + " held " +
            std::to_string(HeldAudio::shared().bytes(id)));
    };
    streaming->setOnManifest(tell);
    delivery->setOnManifest(tell);
    std::optional<std::string> failure;
    engine->onFailure = [&](std::exception_ptr e) { failure = testing::whatOf(e); };
    engine->onUpdate = [&](const RecordingManifest& changed) {
        tell(changed);
        if (changed.isLive()) streaming->update(changed);
    };

    auto server = makePulseAudioServer({.address = pulseAddress});
    if (!server->waitReady(10s)) throw Error("no PulseAudio server");
    auto mic = std::make_shared<MicrophoneSource>(MicrophoneSource::Options{.server = *server, .main = loop});
    streaming->setNetwork(true);
    loop.runUntilDone(engine->start(store, m, {mic}, MacCapture::defaultRangeSamples));
    streaming->update(
        loop.runUntilDone(engine->perform<RecordingManifest>([id](RecordingStore& s) { return s.load(id); })));
    say("started");

    RepeatingTimer ticks(loop, systemClock(), 250ms, [&] { streaming->tick(std::chrono::system_clock::now()); });
    ticks.start();
    loop.runUntilDone(until([&] { return std::filesystem::exists(stopFile) || failure.has_value(); }));
    if (failure) throw Error(*failure);

    loop.runUntilDone(engine->stop(false));
    const RecordingManifest stopped =
        loop.runUntilDone(engine->perform<RecordingManifest>([id](RecordingStore& s) { return s.load(id); }));
    streaming->update(stopped);  // the stream ends without sealing
    streaming->end(id);
    loop.runUntilDone(delivery->run(id, false));
    loop.runUntilDone(until([&] { return delivery->isIdle(); }));
    ticks.stop();
    const RecordingManifest done =
        loop.runUntilDone(engine->perform<RecordingManifest>([id](RecordingStore& s) { return s.load(id); }));
    say("held " + std::to_string(HeldAudio::shared().bytes(id)));
    say("delivered " + std::to_string(done.durableRangeIDs.size()) + " " +
        (done.serverCompletionConfirmed.value_or(false) ? "1" : "0"));
    loop.runUntilDone(engine->settle());
    loop.runUntilIdle();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return orvan::testing::runHost(
        argc, argv, 7, "orvan-live-host <pulse> <origin> <device> <token> <root> <key> <stop> [free]", host);
}

// A meeting host that tests kill with SIGKILL: it records the private PulseAudio server's microphone through the
// capture engine into a store (a recording that is not live) until the stop file appears, stops the capture and
// hands the recording to the upload queue, which sends it to the service. Started again on the same store, it
// runs the store's recovery, finishes an interrupted recording as the person would, and lets the queue deliver
// what is left. It passes its passes until the service confirms the recording complete.
//
//   orvan-upload-host <pulse address> <service origin> <device id> <token> <store root> <key file> <stop file>
//                     [<stop point>]
//
// A stop point ("create", "put:<n>", "seal") holds the host still once that request's reply has arrived and
// before the delivery reads it (the n-th range upload of this start), with a line "at <point>", for the test's
// SIGKILL.
//
// Output, one line each: "pid <n>", "recording <local id> <capturing 0|1>", then while capturing "stored <ranges>
// <last range id or ->" whenever the stored recording changes, "uploading", and at the end "delivered <ranges>
// <complete 0|1>". Exit 0 after the delivery; 1 with a line "failed <what>" on an error.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/Sleep.h"
#include "core/service/HTTPTransport.h"
#include "os/audio/AudioServer.h"
#include "os/crypto/Crypto.h"
#include "recordings/capture/MacCapture.h"
#include "recordings/capture/MicrophoneSource.h"
#include "recordings/capture/UploadQueue.h"
#include "recordings/capture/testdata/HostProgram.h"
#include "recordings/live/ForegroundTransfers.h"
#include "recordings/live/LiveFirst.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/RecordingStore.h"

namespace {

using namespace orvan;
using namespace std::chrono_literals;

using testing::say;
using testing::until;

// Passes every request on; once the reply of the request at the stop point arrives, says so and holds still.
class StoppingTransport final : public HTTPTransport {
public:
    StoppingTransport(std::shared_ptr<HTTPTransport> inner, std::string point) : inner_(std::move(inner)) {
        const auto colon = point.find(':');
        kind_ = point.substr(0, colon);
        count_ = colon == std::string::npos ? 1 : std::stoi(point.substr(colon + 1));
        point_ = std::move(point);
    }

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        const std::string kind = kindOf(request);
        auto reply = co_await inner_->send(std::move(request));
        if (!kind_.empty() && kind == kind_ && ++seen_ == count_) {
            say("at " + point_);
            for (;;) ::pause();  // the test kills the host here
        }
        co_return reply;
    }

private:
    static std::string kindOf(const HTTPRequest& r) {
        const std::string path = r.url.substr(0, r.url.find('?'));
        if (r.method == "POST" && path.ends_with("/api/v1/recordings")) return "create";
        if (r.method == "PUT" && path.find("/ranges/") != std::string::npos) return "put";
        if (r.method == "POST" && path.ends_with("/seal")) return "seal";
        return "";
    }

    std::shared_ptr<HTTPTransport> inner_;
    std::string point_;
    std::string kind_;
    int count_ = 1;
    int seen_ = 0;
};

std::string rangesLine(const RecordingManifest& m) {
    return "stored " + std::to_string(m.ranges.size()) + " " +
           (m.ranges.empty() ? std::string("-") : m.ranges.back().id.lowercase());
}

int host(int argc, char** argv) {
    AllowBlocking setup;  // a test program: its main loop may wait for files and the store
    const std::string pulseAddress = argv[1], origin = argv[2], device = argv[3], token = argv[4];
    const std::filesystem::path root = argv[5], keyFile = argv[6], stopFile = argv[7];
    const std::string point = argc > 8 ? argv[8] : "";

    // OpenSSL sets itself up on this thread, not on the HTTP thread that would otherwise be first (its
    // thread-local state there is never freed).
    const crypto::SymmetricKey key(readFile(keyFile, 32));
    (void)crypto::sha256(std::string_view("orvan"));

    RunLoop& loop = RunLoop::main();
    auto http = std::make_shared<StoppingTransport>(std::make_shared<URLSessionTransport>(), point);
    const ServiceClient client(origin, http, device);
    const AccessGrant grant = loop.runUntilDone(client.entitlement(token));
    if (!grant.nativeAuthorization) throw Error("no native authorization");
    auto store = std::make_shared<RecordingStore>(root, grant.identity, key, false);
    const std::vector<RecordingManifest> found = store->recover();

    auto engine = MacCapture::create(
        [root]() -> std::optional<std::int64_t> { return std::int64_t(std::filesystem::space(root).available); }, loop);
    std::optional<std::string> failure;
    engine->onFailure = [&](std::exception_ptr e) { failure = testing::whatOf(e); };

    UUID id;
    if (found.empty()) {
        RecordingManifest m = RecordingManifest::make(UUID::random(), grant.identity, "Upload meeting",
                                                      std::chrono::system_clock::now(), 16000);
        m.liveCapture = false;
        store->save(m);
        id = m.id;
        say("recording " + id.lowercase() + " 1");
        std::string last;
        engine->onUpdate = [&](const RecordingManifest& changed) {
            if (changed.id != id) return;
            const std::string line = rangesLine(changed);
            if (line != last) say(last = line);
        };
        auto server = makePulseAudioServer({.address = pulseAddress});
        if (!server->waitReady(10s)) throw Error("no PulseAudio server");
        auto mic = std::make_shared<MicrophoneSource>(MicrophoneSource::Options{.server = *server, .main = loop});
        loop.runUntilDone(engine->start(store, m, {mic}, MacCapture::defaultRangeSamples));
        loop.runUntilDone(until([&] { return std::filesystem::exists(stopFile) || failure.has_value(); }));
        if (failure) throw Error(*failure);
        loop.runUntilDone(engine->stop(false));
        loop.runUntilDone(engine->settle());
        engine->onUpdate = nullptr;
    } else {
        // The earlier start was ended: the person finishes the recording that its capture left interrupted.
        id = found.front().id;
        say("recording " + id.lowercase() + " 0");
        if (found.front().capture == CaptureState::interrupted) store->transition(id, CaptureState::stopped, 0);
        loop.runUntilDone(engine->configure(store));
    }

    say("uploading");
    auto delivery = std::make_shared<UploadDelivery>(client, engine, std::make_shared<ForegroundTransfers>(http),
                                                     std::make_shared<LiveFirst>(loop));
    UploadQueue queue(delivery, systemClock(), loop);
    const UploadDelivery::Context context{token, grant.identity, *grant.nativeAuthorization, grant.validUntil};
    queue.setWaiting([&] {
        const RecordingManifest now = store->load(id);
        return UploadDelivery::eligible(now) ? std::vector<RecordingManifest>{now} : std::vector<RecordingManifest>{};
    });
    queue.setContext([&] { return std::optional<UploadQueue::ContextCheck>({context, [] { return true; }}); });
    std::optional<std::string> refused;
    queue.setOnOutcome([&](const UUID&, const UploadDelivery::Outcome& o, bool) {
        if (o.kind == UploadDelivery::Outcome::Kind::delivered) return;
        refused = "outcome " + std::to_string(static_cast<int>(o.kind));
        if (o.error) *refused += " " + testing::whatOf(o.error);
    });
    // A delivered recording stays waiting until the service has transcribed it and says it is complete.
    RecordingManifest done = store->load(id);
    for (int pass = 0; pass < 120 && UploadDelivery::eligible(done); ++pass) {
        if (pass > 0) loop.runUntilDone(sleepFor(systemClock(), 500ms));
        loop.runUntilDone(queue.resume(true));
        if (refused) throw Error(*refused);
        done = store->load(id);
    }
    say("delivered " + std::to_string(done.ranges.size()) + " " +
        (done.serverCompletionConfirmed.value_or(false) ? "1" : "0"));
    loop.runUntilDone(engine->settle());
    loop.runUntilIdle();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return orvan::testing::runHost(
        argc, argv, 7, "orvan-upload-host <pulse> <origin> <device> <token> <root> <key> <stop> [point]", host);
}

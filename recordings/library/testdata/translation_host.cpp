// A translation client that tests kill with SIGKILL: it opens the translation store of a recording over a
// sealed journal in a recording store, and either starts a batch (nothing saved yet) or settles the request
// the journal holds (retrying it when the service does not know it), then follows the batch through its event
// stream until it ends.
//
//   orvan-translation-host <service origin> <device id> <token> <store root> <key file> <recording id>
//                          <watermark> [<stop point>]
//
// A stop point holds the host still at the batch request, with a line "at <point> <body>" (the request's bytes)
// for the test's SIGKILL: "send" once the request is written to the journal and before it leaves, "answer" once
// the service's answer has arrived and before the store reads it.
//
// Output, one line each: "pid <n>", "opened <none|request|batch> <uncertain 0|1>", "started" or "retried",
// and at the end "batch <id> <status>". Exit 0 when the batch has ended; 1 with a line "failed <what>".

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "recordings/capture/testdata/HostProgram.h"
#include "recordings/library/RecordingTranslation.h"
#include "recordings/service/ServiceClient.h"
#include "recordings/store/RecordingStore.h"

namespace {

using namespace orvan;

using testing::say;

// Passes every request on, and holds still at the batch request's stop point.
class StoppingTransport final : public HTTPTransport {
public:
    StoppingTransport(std::shared_ptr<HTTPTransport> inner, std::string point)
        : inner_(std::move(inner)), point_(std::move(point)) {}

    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
        const bool batch = request.method == "POST" && request.url.ends_with("/translations/batch");
        const std::string body(request.body.begin(), request.body.end());
        if (batch && point_ == "send") hold(body);
        auto reply = co_await inner_->send(std::move(request));
        if (batch && point_ == "answer") hold(body);
        co_return reply;
    }

private:
    [[noreturn]] void hold(const std::string& body) {
        say("at " + point_ + " " + body);
        for (;;) ::pause();  // the test kills the host here
    }

    std::shared_ptr<HTTPTransport> inner_;
    std::string point_;
};

int host(int argc, char** argv) {
    AllowBlocking setup;  // a test program: its main loop may wait for the store
    const std::string origin = argv[1], device = argv[2], token = argv[3];
    const std::filesystem::path root = argv[4], keyFile = argv[5];
    const auto recording = UUID::parse(argv[6]);
    if (!recording) throw Error("the recording id is a UUID");
    const std::int64_t watermark = std::stoll(argv[7]);
    const std::string point = argc > 8 ? argv[8] : "";

    const crypto::SymmetricKey key(readFile(keyFile, 32));
    (void)crypto::sha256(std::string_view("orvan"));  // OpenSSL sets itself up on this thread

    RunLoop& loop = RunLoop::main();
    const ServiceClient client(
        origin, std::make_shared<StoppingTransport>(std::make_shared<URLSessionTransport>(), point), device);
    const AccessGrant grant = loop.runUntilDone(client.entitlement(token));
    auto store = std::make_shared<RecordingStore>(root, grant.identity, key, false);
    auto translation = RecordingTranslation::create(client, systemClock());
    translation->activate(grant, token, store);
    loop.runUntilDone(translation->open(*recording));
    const auto& saved = translation->saved();
    say(std::string("opened ") +
        (!saved           ? "none"
         : saved->batchID ? "batch"
                          : "request") +
        " " + (translation->uncertain() ? "1" : "0"));
    if (!saved) {
        translation->setModel("m1");
        translation->setLanguage("de");
        loop.runUntilDone(
            translation->start(watermark, {true, {}, {ProviderModel{.provider = "local", .model = "m1"}}}));
        say("started");
    } else if (translation->uncertain()) {
        loop.runUntilDone(translation->retry());
        say("retried");
    }
    for (int pass = 0; pass < 20 && translation->batch() && translation->batch()->pending(); ++pass)
        loop.runUntilDone(translation->poll(true));
    if (const auto& error = translation->error()) throw Error(*error);
    if (!translation->batch()) throw Error("no batch");
    say("batch " + translation->batch()->id.lowercase() + " " + translation->batch()->status);
    loop.runUntilIdle();
    return translation->batch()->pending() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    return orvan::testing::runHost(
        argc, argv, 7, "orvan-translation-host <origin> <device> <token> <root> <key> <recording> <watermark> [point]",
        host);
}

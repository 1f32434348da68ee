// A small host around one AssistantSession, for the tests that kill it with SIGKILL between a message's request
// and its answer:
//
//   orvan-assistant-crash-host <service URL> <token> <store root> <key file> <recording id> send <text>
//   orvan-assistant-crash-host <service URL> <token> <store root> <key file> <recording id> settle
//
// It opens the recording (which looks up a saved request), resends a saved request the service never took,
// opens the person's chat and follows a run in progress to its end; "send" then sends <text>. It prints "pid N",
// "sending" just before the message leaves, "answered" after, and "settled U" at the end (U: 1 while the saved
// request's fate is still open).

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/Files.h"
#include "base/async/RunLoop.h"
#include "core/service/HTTPTransport.h"
#include "os/crypto/Crypto.h"
#include "recordings/assistant/AssistantSession.h"
#include "recordings/store/RecordingStore.h"

using namespace orvan;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return 2;
    const std::string mode = argv[6];
    const Identity identity{"user-local", "workspace-local"};
    const crypto::SymmetricKey key(readFile(argv[4], 32));
    auto store = std::make_shared<RecordingStore>(argv[3], identity, key, false);
    const auto recording = UUID::parse(argv[5]);
    if (!recording) return 2;
    say("pid " + std::to_string(::getpid()));

    RunLoop& loop = RunLoop::main();
    ServiceClient client(argv[1], std::make_shared<URLSessionTransport>(), "dev-crash-host");
    auto session = AssistantSession::create(client, {.clock = systemClock(), .loop = loop.ref()});
    const auto now = systemClock().wallNow();
    session->activate(AccessGrant::make(identity, now - std::chrono::hours(1), now + std::chrono::hours(1), true,
                                        std::nullopt, std::nullopt),
                      argv[2], AssistantJournal(store));
    loop.runUntilDone(session->open(*recording));
    for (int i = 0; i < 3 && session->uncertain().get(); ++i) loop.runUntilDone(session->retryOperation());
    if (!session->selectedThread().get()) loop.runUntilDone(session->openChat(false));
    if (session->run().get() && session->run().get()->pending()) loop.runUntilDone(session->poll());
    if (mode == "send" && argc > 7) {
        session->setDraft(argv[7]);
        say("sending");
        loop.runUntilDone(session->send());
        say("answered");
    }
    say(std::string("settled ") + (session->uncertain().get() ? "1" : "0"));
    return 0;
}

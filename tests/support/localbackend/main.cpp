// orvan-local-backend: serves the local backend fixture on 127.0.0.1 (port 8090 unless --port says otherwise)
// until it is stopped with SIGINT or SIGTERM. Never installed; scripts/run starts it for a local build.
//
//   orvan-local-backend [--port N] [--script FILE] [--log FILE] [--key-file FILE]
//
// --script takes a script of answers and faults (tests/support/localbackend/scripts); --log writes every
// request (method, path, query, headers, body) as one JSON line when the fixture stops, to a file only this user
// may read, with its tokens and keys redacted. The run's key (which
// the sign-in page and the "/local/..." routes ask for, LocalBackend.h) is written to --key-file, by default
// $XDG_RUNTIME_DIR/orvan-local-backend-<port>.key, readable by this user only, and removed at the end; the app
// reads it from there (or from the file ORVAN_LOCAL_BACKEND_KEY_FILE names). While it serves, the fixture's own
// "/local/..." routes give the account what a screen shows, e.g.
// "POST /local/chat?title=T&messages=200&answer_bytes=50000&key=$(cat KEYFILE)".

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "tests/support/LocalBackend.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

int usage() {
    std::cerr << "usage: orvan-local-backend [--port N] [--script FILE] [--log FILE] [--key-file FILE]\n"
                 "While it serves, POST to its own routes to seed the account (no sign-in needed), each with\n"
                 "key=<the run's key> in the query (the key file's text):\n"
                 "  /local/chat?title=T&messages=N&answer_bytes=B   a chat of N messages, answers of B bytes\n"
                 "  /local/library/deleted?count=N                   N canvases in Recently deleted\n"
                 "  /local/recordings?title=T&passages=N             a finished recording, N passages long\n"
                 "  /local/recordings/delivered (a JSON recording)    one delivered from a computer, its ranges kept\n"
                 "  /local/activity/job (a JSON job), /local/actions/ID/change, /local/settings/change,\n"
                 "  /local/library/advance?days=N\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using orvan::testing::LocalBackend;
    LocalBackend::Options options;
    options.port = LocalBackend::kLocalPort;
    std::string script;
    std::string log;
    std::string keyFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--port") {
            try {
                options.port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
        } else if (arg == "--script") {
            script = argv[++i];
        } else if (arg == "--log") {
            log = argv[++i];
        } else if (arg == "--key-file") {
            keyFile = argv[++i];
        } else {
            return usage();
        }
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        LocalBackend backend(options);
        if (!script.empty()) backend.useScript(LocalBackend::readScript(script));
        backend.start();
        if (keyFile.empty()) {
            const std::optional<std::string> runtime = LocalBackend::keyFile(backend.port());
            if (!runtime) throw std::runtime_error("XDG_RUNTIME_DIR is not set: name the key's file with --key-file");
            keyFile = *runtime;
        }
        backend.writeKey(keyFile);
        const struct KeyRemoved {
            std::string path;
            ~KeyRemoved() { ::unlink(path.c_str()); }
        } keyRemoved{keyFile};
        std::cout << "orvan-local-backend: serving " << backend.origin() << " (its key in " << keyFile << ")"
                  << std::endl;
        std::size_t reported = 0;
        while (!stopRequested) {
            ::usleep(100 * 1000);
            const auto violations = backend.violations();
            for (; reported < violations.size(); ++reported) {
                std::cerr << "orvan-local-backend: " << violations[reported] << std::endl;
            }
        }
        backend.stop();
        if (!log.empty()) backend.writeLog(log);
        return backend.violations().empty() ? 0 : 1;
    } catch (const orvan::testing::PortTaken& e) {
        std::cerr << "orvan-local-backend: " << e.what() << "; not starting\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "orvan-local-backend: " << e.what() << "\n";
        return 1;
    }
}

// orvan-local-backend: serves the local backend fixture on 127.0.0.1 (port 8090 unless --port says otherwise)
// until it is stopped with SIGINT or SIGTERM. Never installed; scripts/run starts it for a local build.
//
//   orvan-local-backend [--port N] [--script FILE] [--log FILE]
//
// --script takes a script of answers and faults (tests/support/localbackend/scripts); --log writes every
// request (method, path, query, headers, body) as one JSON line when the fixture stops. While it serves, the
// fixture's own "/local/..." routes give the account what a screen shows (LocalBackend.h), e.g.
// "POST /local/chat?title=T&messages=200&answer_bytes=50000".

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "tests/support/LocalBackend.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

int usage() {
    std::cerr << "usage: orvan-local-backend [--port N] [--script FILE] [--log FILE]\n"
                 "While it serves, POST to its own routes to seed the account (no sign-in needed):\n"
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
        std::cout << "orvan-local-backend: serving " << backend.origin() << std::endl;
        std::size_t reported = 0;
        while (!stopRequested) {
            ::usleep(100 * 1000);
            const auto violations = backend.violations();
            for (; reported < violations.size(); ++reported) {
                std::cerr << "orvan-local-backend: " << violations[reported] << std::endl;
            }
        }
        backend.stop();
        if (!log.empty()) {
            std::ofstream out(log, std::ios::trunc);
            for (const auto& request : backend.requests()) {
                nlohmann::json headers = nlohmann::json::array();
                for (const auto& [name, value] : request.headers) headers.push_back({name, value});
                out << nlohmann::json{{"method", request.method},
                                      {"path", request.path},
                                      {"query", request.query},
                                      {"headers", headers},
                                      {"body", request.body}}
                           .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    << "\n";
            }
        }
        return backend.violations().empty() ? 0 : 1;
    } catch (const orvan::testing::PortTaken& e) {
        std::cerr << "orvan-local-backend: " << e.what() << "; not starting\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "orvan-local-backend: " << e.what() << "\n";
        return 1;
    }
}

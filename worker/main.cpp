// orvan-worker: one piece of folder work per process, spoken to over standard input and output.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "worker/journal.h"
#include "worker/runner.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--protocol-info") == 0) {
        static constexpr char line[] = "{\"protocols\": [1, 2]}\n";
        return ::write(1, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1) ? 0 : 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // Test builds of the reliability series stop the process between the statements of a journal
    // transaction: ORVAN_WORKER_TEST_KILL_AT=<n> kills it after the n-th such statement.
    if (const char* at = std::getenv("ORVAN_WORKER_TEST_KILL_AT")) {
        long target = std::strtol(at, nullptr, 10);
        orvan::worker::Journal::set_statement_hook([target, count = 0L](const char*) mutable {
            if (++count == target) ::kill(::getpid(), SIGKILL);
        });
    }
    return orvan::worker::run_worker(0, 1, orvan::worker::Services{});
}

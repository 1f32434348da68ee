// bench_signed_in_device: signs a device in at the local backend fixture (127.0.0.1:8090) and stores its
// identity and token in the session's Secret Service, so that an app started meanwhile starts signed in (the
// start-order recording and memory profiles of a signed-in start use it). Writes "signed in" on stdout once
// ready, then serves until SIGTERM or SIGINT, when it removes the items and stops the fixture. The fixture answers
// from the script ORVAN_DEVICE_SCRIPT names, when set.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "bench/startup/SignedInDevice.h"

int main() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the fixture's threads start, so that they inherit it
    signal(SIGPIPE, SIG_IGN);  // a reader that took the first line and left must not end it before its clean-up
    orvan::bench::SignedInDevice device;
    // ORVAN_DEVICE_SCRIPT names a script of answers and faults for the fixture (LocalBackend::readScript).
    if (const char* file = std::getenv("ORVAN_DEVICE_SCRIPT"); file != nullptr && *file != '\0') {
        try {
            device.useScript(orvan::testing::LocalBackend::readScript(file));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "bench_signed_in_device: the script %s: %s\n", file, error.what());
            return 1;
        }
    }
    if (const std::string failure = device.signIn(); !failure.empty()) {
        std::fprintf(stderr, "bench_signed_in_device: %s\n", failure.c_str());
        return 1;
    }
    std::printf("signed in\n");
    std::fflush(stdout);
    int received = 0;
    sigwait(&stop, &received);
    std::printf("session reads %zu, account streams %zu\n", device.sessionReads(), device.accountStreams());
    // ORVAN_DEVICE_REQUESTS names a file for every request the fixture took, one line each (method, path,
    // query; no bodies), for trials by hand: a range uploaded twice shows as its path twice.
    if (const char* file = std::getenv("ORVAN_DEVICE_REQUESTS"); file != nullptr && *file != '\0') {
        std::ofstream out(file, std::ios::trunc);
        for (const auto& request : device.backend().requests())
            out << request.method << ' ' << request.path << (request.query.empty() ? "" : "?") << request.query << '\n';
    }
    return 0;
}

#pragma once

#include <spawn.h>

#include <csignal>

namespace orvan {

// Sets `attributes` so that a spawned program starts as any program does: no signal blocked (the app blocks its
// quit signals in every thread and reads them from a signalfd) and SIGPIPE at its default disposition.
inline void startWithDefaultSignals(posix_spawnattr_t& attributes) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

}  // namespace orvan

#pragma once

// Keeping a crashed process's memory out of core dumps. The app and the folder worker hold the device token,
// the account's tokens and the stores' keys in memory; where the system collects cores (systemd-coredump,
// apport, a core file in the working folder) a crash would write them to disk. A release build refuses its
// cores at the start of main; a debug build (NDEBUG unset, as the sanitizer builds are) keeps them for
// debugging.

namespace orvan {

struct CoreDumps {
    enum class Refusal {
        // RLIMIT_CORE lowered to 0 (soft and hard, so nothing later in the process or its children raises it):
        // the kernel writes no core file, and the core handlers the kernel pipes to (systemd-coredump, apport)
        // store nothing for such a process. The process stays readable to its own user's programs, which the
        // desktop's portals need: they refuse every request of a process whose /proc entries they cannot open.
        coreLimit,
        // The core limit, and the process marked not dumpable (prctl PR_SET_DUMPABLE 0): no core either where
        // the system dumps non-dumpable processes too (fs.suid_dumpable 2), and no other process of the user
        // may attach to it or read its memory. For a process that asks no portal anything.
        notDumpable,
    };

    // Whether this build refuses its cores (a release build).
    static constexpr bool refusedInThisBuild() {
#ifdef NDEBUG
        return true;
#else
        return false;
#endif
    }

    // In a release build, refuse(how); in a debug build nothing (true).
    static bool refuseInRelease(Refusal how);

    // Refuses core dumps the given way. False when the system would not take a setting (the others are made
    // all the same).
    static bool refuse(Refusal how);
};

}  // namespace orvan

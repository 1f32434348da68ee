/*
 * Refuses core dumps through process-wide kernel settings, gated on the build type.
 */
#include "base/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace orvan {

bool CoreDumps::refuseInRelease(Refusal how) { return refusedInThisBuild() ? refuse(how) : true; }

bool CoreDumps::refuse(Refusal how) {
    const rlimit none{0, 0};
    bool taken = ::setrlimit(RLIMIT_CORE, &none) == 0;
    // The prctl call stands left of &&, so it runs even after setrlimit failed.
    if (how == Refusal::notDumpable) taken = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && taken;
    return taken;
}

}  // namespace orvan

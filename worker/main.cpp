// orvan-worker: one piece of folder work per process, spoken to over standard input and output.

#include "base/CoreDumps.h"
#include "worker/platform_client.h"

int main(int argc, char** argv) {
    // The worker holds the journal's keys and the platform token: a release build leaves no core of them, and
    // no other process may read its memory.
    orvan::CoreDumps::refuseInRelease(orvan::CoreDumps::Refusal::notDumpable);
    return orvan::worker::worker_main(argc, argv, orvan::worker::production_services());
}
